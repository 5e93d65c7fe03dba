#!/usr/bin/env bash
# The layering check passes a small clean tree and fails each injected violation, naming the file and the rule.
#   check-layering-test.sh <source-root>
set -euo pipefail
src="$1"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
check="$tmp/scripts/check-layering"
table="$tmp/scripts/layers.txt"

put() {  # put <file> <line>...
    mkdir -p "$(dirname "$tmp/$1")"
    local f="$1"; shift
    printf '%s\n' "$@" > "$tmp/$f"
}

mkdir -p "$tmp/scripts"
cp "$src/scripts/check-layering" "$check"
cp "$src/scripts/layers.txt" "$table"

# A clean tree that uses every allowance: a test's helper header by bare name, a test peer of tools/,
# GL and the standard library in core/, POSIX inside platform/sys, Qt inside platform/gui, FFmpeg inside
# platform/video, anything in tools/; parts that include their own and lower parts, a part's tests that
# include their part and lower ones, the library's own tests that include every part; a kit reached
# without being linked; link lines with generator expressions, outside libraries and several lines;
# tests' build files that link anything; the table shown in the documentation.
put platform/sys/File.h '#pragma once' '#include <sys/stat.h>' '#include <unistd.h>'
put platform/sys/CMakeLists.txt 'add_library(platform_sys STATIC File.cpp)' \
    'target_link_libraries(platform_sys PUBLIC Threads::Threads ${CMAKE_DL_LIBS})'
put platform/gui/Wnd.cpp '#include <QWidget>' '#include <QtGui/qpainter.h>' '#include "platform/sys/File.h"'
put platform/gui/resgen/gen.cpp '#include <QImage>'
put platform/video/Avi.cpp '#include <libavformat/avformat.h>'
put statbuf/StatBuf.h '#pragma once' '#include <vector>'
put statbuf/CMakeLists.txt 'add_library(statbuf STATIC StatBuf.cpp)'
put core/base/Oru.h '#pragma once' '#include <ctime>' '#include <string.h>' '#include "platform/sys/File.h"'
put core/report/Report.h '#pragma once' '#include "core/base/Oru.h"'
put core/display/Gl.cpp '#include <GL/gl.h>' '#include <GL/glu.h>' '#include "core/base/Oru.h"' \
    '#include "core/report/Report.h"'
put core/tests/Fixture.h '#pragma once' '#include <unistd.h>'
put core/tests/test_oru.cpp '#include "Fixture.h"' '#include "core/base/Oru.h"' '#include "tools/sim/Client.h"'
put core/tests/test_two.cpp '#include "core/tests/Fixture.h"' '#include "core/display/Gl.cpp"'
put core/CMakeLists.txt '# OruCore takes the platform whole' 'add_library(OruCore SHARED base/Oru.cpp)' \
    'target_link_libraries(OruCore' '  PUBLIC Threads::Threads OpenGL::GL' \
    '  PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,platform_sys>" "$<LINK_LIBRARY:WHOLE_ARCHIVE,statbuf>")'
put tools/sim/Client.h '#pragma once' '#include <sys/socket.h>'
put sonarnet/LumDevice.h '#pragma once' '#include "platform/sys/File.h"'
put data/Ping.cpp '#include "core/base/Oru.h"' '#include "platform/sys/File.h"'
put data/CMakeLists.txt 'add_library(OruData SHARED Ping.cpp)' 'target_link_libraries(OruData PUBLIC OruCore)'
put vehicle/Node.cpp '#include "statbuf/StatBuf.h"' '#include <immintrin.h>' '#include "data/Ping.cpp"'
put task/framework/Task.h '#pragma once' '#include "data/Ping.cpp"'
put task/kinds/Kind.h '#pragma once' '#include "task/framework/Task.h"'
put task/kinds/tests/test_kind.cpp '#include "task/kinds/Kind.h"' '#include "task/framework/Task.h"'
put task/view/View.h '#pragma once' '#include "task/kinds/Kind.h"' '#include "task/framework/Task.h"'
put task/tests/TaskHelper.h '#pragma once' '#include "task/view/View.h"'
put task/tests/test_task.cpp '#include "task/tests/TaskHelper.h"' '#include "task/framework/Task.h"'
put task/CMakeLists.txt 'add_library(OruTask SHARED framework/Task.cpp)' \
    'target_link_libraries(OruTask PUBLIC OruCore OruData)  # a second line for the same target' \
    'target_link_libraries(OruTask' '  PRIVATE OruVehicle)'
put task/framework/tests/CMakeLists.txt 'target_link_libraries(task_test PRIVATE OruComms OruKel4)'
put vehicle/CMakeLists.txt 'add_library(OruVehicle SHARED Node.cpp)' \
    'target_link_libraries(OruVehicle PUBLIC OruCore OruData)'
put comms/decoders/Decode.h '#pragma once' '#include "task/view/View.h"'
put comms/windows/EComm.h '#pragma once' '#include "comms/decoders/Decode.h"'
put comms/CMakeLists.txt 'add_library(OruComms SHARED decoders/Decode.cpp)' \
    'target_link_libraries(OruComms PUBLIC OruCore OruData OruTask)'
put kits/tracker/Tracker.h '#pragma once' '#include "platform/sys/File.h"'
put kits/tracker/CMakeLists.txt 'add_library(kit_tracker SHARED trackerKit.cpp)'
put sequencer/rx/Rx.h '#pragma once' '#include "comms/windows/EComm.h"'
put sequencer/pantilt/Pt.h '#pragma once' '#include "sequencer/rx/Rx.h"' '#include "kits/tracker/Tracker.h"'
put sequencer/targets/LumTgt.h '#pragma once' '#include "sequencer/rx/Rx.h"' \
    'struct CLumTgt {' '    struct CStep { void Follow(); };' '    bool operator==(const CLumTgt&) const;' '};'
put sequencer/detect/LumMD.h '#pragma once' '#include "sequencer/targets/LumTgt.h"' \
    'class LUM_CLASS_API CLumMD final : public CLumTgt {' '    struct CZone { void Clear(); };' \
    '    void Evaluate();' '    static int s_count;' '};'
put sequencer/detectpanels/LumMDRows.h '#pragma once' '#include "sequencer/detect/LumMD.h"' \
    'class CLumMDRows {' '    void Build(CLumMD& md);' '};'
# Members defined where their class is declared, or in a file that declares the class itself; namespaces'
# functions; qualified names that declare nothing (a using, a call in an initialiser, a comment, a string).
put sequencer/detect/LumMD.cpp '#include "sequencer/detect/LumMD.h"' 'ORU_IMPLEMENT_DYNCREATE(CLumMD, COruWnd)' \
    'namespace {' 'int Count() { return 1; }' '}' 'int CLumMD::s_count = Count();' \
    'void CLumMD::Evaluate() { CLumMDRows::Build(*this); }' 'void CLumMD::CZone::Clear() {}' \
    'namespace Sys { void Idle(); }' 'void Sys::Idle() {}' 'using CLumMDRows::Build;' \
    'const int kRows = CLumMDRows::Count();' '// void CLumMDRows::Build(CLumMD&) {}' \
    'const char* kText = "void CLumMDRows::Build(CLumMD&) {}";'
put sequencer/detectpanels/LumMDRows.cpp '#include "sequencer/detectpanels/LumMDRows.h"' \
    'void CLumMDRows::Build(CLumMD& md) { md.Evaluate(); }'
put sequencer/detect/tests/test_md.cpp '#include "sequencer/detect/LumMD.h"' \
    'struct CFakeRows { void Build(); };' 'void CFakeRows::Build() {}'
put sequencer/CMakeLists.txt 'add_library(OruKel4 SHARED rx/Rx.cpp)' \
    'target_link_libraries(OruKel4 PUBLIC OruCore OruData OruVehicle OruTask OruComms)'
mkdir -p "$tmp/docs"
{ echo "## Layers"; echo; "$check" --table; echo; echo "## Next"; } > "$tmp/docs/architecture.md"
if ! out="$("$check" "$tmp" 2>&1)"; then
    echo "clean tree rejected:"; echo "$out"; exit 1
fi

failed=0
expect_failure() {  # expect_failure <what> <file the report names> <rule> [text the report holds]
    local what="$1" file="$2" rule="$3" text="${4:-}" out
    if out="$("$check" "$tmp" 2>&1)"; then
        echo "accepted: $what"; failed=1
    elif ! grep -F -- "$file:" <<<"$out" | grep -F -- "[$rule]" | grep -qF -- "$text"; then
        echo "wrong report for $what (wanted [$rule] naming $file${text:+ and saying \"$text\"}):"
        echo "$out"; failed=1
    fi
}

whole_sys='$<LINK_LIBRARY:WHOLE_ARCHIVE,platform_sys>'
# Each case: the file to inject, its line, the rule tag the failure must carry, and words the report must hold.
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
    "comms/decoders/Bad.cpp|#include \"vehicle/Node.cpp\"|layer"
    "newlib/Thing.cpp|#include <string>|owner"
    # A part including one above it, in each library with parts; a part's tests likewise.
    "task/framework/Bad.cpp|#include \"task/kinds/Kind.h\"|part|kinds stands above framework"
    "task/kinds/tests/test_bad.cpp|#include \"task/view/View.h\"|part|view stands above kinds"
    "task/framework/tests/test_bad.cpp|#include \"task/tests/TaskHelper.h\"|part|only task/tests includes it"
    "sequencer/rx/Bad.cpp|#include \"sequencer/pantilt/Pt.h\"|part|pantilt stands above rx"
    # Detect and track: the target model never reaches the engine, the engine never its panels.
    "sequencer/targets/Bad.cpp|#include \"sequencer/detect/LumMD.h\"|part|detect stands above targets"
    "sequencer/detect/Bad.cpp|#include \"sequencer/detectpanels/LumMDRows.h\"|part|detectpanels stands above detect"
    "comms/ports/Bad.cpp|#include \"comms/windows/EComm.h\"|part|windows stands above ports"
    # The same at link level: a member defined in a part below the one declaring its class, however the
    # class was reached; and a member defined above its class's part, which the lower part then needs.
    "sequencer/detect/Bad.cpp|void CLumMDRows::Build(CLumMD&) {}|define|declared in \"sequencer/detectpanels/LumMDRows.h\""
    "sequencer/targets/Bad.cpp|namespace lum { int CLumMD::s_count = 2; }|define|detect stands above targets"
    "data/Bad.cpp|bool CLumTgt::operator==(const CLumTgt&) const { return true; }|define|CLumTgt::operator"
    "sequencer/detect/Bad.cpp|void CLumTgt::CStep::Follow() {}|home|outside sequencer/targets, which declares it"
    "sequencer/detectpanels/Bad.cpp|ORU_IMPLEMENT_DYNCREATE(CLumTgt, COruWnd)|home|sequencer/targets would need the code of sequencer/detectpanels"
    "app/tools/Bad.cpp|CLumMD::CLumMD() : m_a{1}, m_b(2) {}|home|CLumMD::CLumMD"
    "core/base/Bad.cpp|#include \"core/report/Report.h\"|part|report stands above base"
    # A file outside every part, and a sub-folder the table has no place for (its name no real part takes).
    "task/Loose.cpp|#include <string>|part|directly in task/"
    "sequencer/newpart/New.cpp|#include \"sequencer/rx/Rx.h\"|part|add newpart to the parts of sequencer"
    "core/newpart/New.h|#pragma once|part|add newpart to the parts of core"
    # Link lines that reach further than the table lets them: above, a library only included, the kit
    # loaded at run time.
    "task/more.cmake|target_link_libraries(OruTask PRIVATE OruComms)|link|OruTask links OruComms (comms)"
    "data/more.cmake|target_link_libraries(OruData PRIVATE \"$whole_sys\")|link|data may link only core"
    "sequencer/tracker.cmake|target_link_libraries(OruKel4 PUBLIC OruCore kit_tracker)|link|kits/tracker"
)
for c in "${cases[@]}"; do
    IFS='|' read -r file line rule text <<<"$c"
    first='// injected'
    case "$file" in *.cmake) first='# injected' ;; esac
    saved=""
    [ -e "$tmp/$file" ] && saved="$(cat "$tmp/$file")"
    put "$file" "$first" "$line"
    expect_failure "$file: $line" "$file" "$rule" "$text"
    if [ -n "$saved" ]; then printf '%s\n' "$saved" > "$tmp/$file"; else rm -f "$tmp/$file"; fi
done

# The documentation's copy of the table gone stale.
cp "$tmp/docs/architecture.md" "$tmp/docs.saved"
sed -i 's/| `task` | `OruTask` |/| `task` | `OruTasks` |/' "$tmp/docs/architecture.md"
expect_failure "a stale table in docs/architecture.md" "docs/architecture.md" "docs"
cp "$tmp/docs.saved" "$tmp/docs/architecture.md"

# Tables the check refuses before it looks at the tree: two folders or two parts that could reach each
# other, a folder that is no row or is not library code, a rule word it does not know. Each is one sed edit
# of the real table.
table_cases=(
    '/^data /s/$/ task/|data|task -> data'
    '/^platform\/sys /s/$/ includes platform\/gui/|platform/sys|may reach each other'
    '/parts framework /s/$/ kinds/|task|parts name kinds twice'
    '/^vehicle /s/$/ nowhere/|vehicle|names nowhere'
    '/^core /s/$/ program/|core|not library code'
    '/^statbuf /s/$/ needs core/|statbuf|expected one of links, includes, parts'
)
cp "$table" "$tmp/layers.saved"
for c in "${table_cases[@]}"; do
    IFS='|' read -r edit row text <<<"$c"
    sed -i "$edit" "$table"
    if cmp -s "$table" "$tmp/layers.saved"; then
        echo "table edit \"$edit\" changed nothing: the row of $row is not where the test looks"; failed=1
    else
        expect_failure "table edit \"$edit\"" "scripts/layers.txt" "table" "$text"
    fi
    cp "$tmp/layers.saved" "$table"
done

[ $failed -eq 0 ] || exit 1
echo "check-layering self-test: ok"
