#!/usr/bin/env bash
# The layering check passes a small clean tree and fails each injected violation, naming the file and the rule.
#   check-layering-test.sh <source-root>
set -euo pipefail
src="$1"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
check="$tmp/scripts/check-layering"

put() {  # put <file> <line>...
    mkdir -p "$(dirname "$tmp/$1")"
    local f="$1"; shift
    printf '%s\n' "$@" > "$tmp/$f"
}

mkdir -p "$tmp/scripts"
cp "$src/scripts/check-layering" "$check"

# A clean tree that uses every allowance: a test's helper header by bare name, a test peer of tools/,
# GL and the standard library in core/, POSIX inside platform/sys, Qt inside platform/gui, FFmpeg inside
# platform/video, anything in tools/.
put platform/sys/File.h '#pragma once' '#include <sys/stat.h>' '#include <unistd.h>'
put platform/gui/Wnd.cpp '#include <QWidget>' '#include <QtGui/qpainter.h>' '#include "platform/sys/File.h"'
put platform/gui/resgen/gen.cpp '#include <QImage>'
put platform/video/Avi.cpp '#include <libavformat/avformat.h>'
put core/base/Oru.h '#pragma once' '#include <ctime>' '#include <string.h>' '#include "platform/sys/File.h"'
put core/display/Gl.cpp '#include <GL/gl.h>' '#include <GL/glu.h>' '#include "core/base/Oru.h"'
put statbuf/StatBuf.h '#pragma once' '#include <vector>'
put vehicle/Node.cpp '#include "statbuf/StatBuf.h"' '#include <immintrin.h>' '#include "data/Ping.cpp"'
put core/tests/Fixture.h '#pragma once' '#include <unistd.h>'
put core/tests/test_oru.cpp '#include "Fixture.h"' '#include "core/base/Oru.h"' '#include "tools/sim/Client.h"'
put core/tests/test_two.cpp '#include "core/tests/Fixture.h"'
put tools/sim/Client.h '#pragma once' '#include <sys/socket.h>'
put sonarnet/LumDevice.h '#pragma once' '#include "platform/sys/File.h"'
put data/Ping.cpp '#include "core/base/Oru.h"' '#include "platform/sys/File.h"'
put task/framework/Task.h '#pragma once' '#include "data/Ping.cpp"'
if ! out="$("$check" "$tmp" 2>&1)"; then
    echo "clean tree rejected:"; echo "$out"; exit 1
fi

# Each case: the file to inject, its include line, and the rule tag the failure must carry.
cases=(
    "core/base/Bad.cpp|#include <sys/stat.h>|system"
    "statbuf/Bad.cpp|#include \"core/base/Oru.h\"|layer"
    "data/Bad.cpp|#include \"../core/base/Oru.h\"|plain path"
    "data/Bad.cpp|#include \"core/../sonarnet/LumDevice.h\"|plain path"
    "data/Bad.cpp|#include \"core/Oru.h\"|plain path"
    "sonarnet/Bad.cpp|#include \"LumDevice.h\"|names folder"
    "core/tests/test_bad.cpp|#include \"Oru.h\"|names folder"
    "core/base/Bad.cpp|#include <qwidget.h>|Qt"
    "core/base/Bad.cpp|#include <QTWIDGETS/QWidget>|Qt"
    "resources/gen.cpp|#include <QImage>|Qt"
    "tools/sim/Bad.cpp|#include <QPainter>|Qt"
    "core/base/Bad.cpp|#include <libavcodec/avcodec.h>|FFmpeg"
    "data/Bad.cpp|#include \"task/framework/Task.h\"|layer"
    "sonarnet/Bad.cpp|#include \"core/base/Oru.h\"|layer"
    "platform/sys/Bad.cpp|#include \"platform/gui/Wnd.cpp\"|layer"
    "core/base/Bad.cpp|#include \"core/tests/Fixture.h\"|layer"
    "newlib/Thing.cpp|#include <string>|owner"
)
failed=0
for c in "${cases[@]}"; do
    IFS='|' read -r file line rule <<<"$c"
    put "$file" '// injected' "$line"
    if out="$("$check" "$tmp" 2>&1)"; then
        echo "accepted: $file: $line"; failed=1
    elif ! grep -F -- "$file:" <<<"$out" | grep -qF -- "[$rule]"; then
        echo "wrong report for $file: $line (wanted [$rule] naming $file):"; echo "$out"; failed=1
    fi
    rm -f "$tmp/$file"
done
[ $failed -eq 0 ] || exit 1
echo "check-layering self-test: ok"
