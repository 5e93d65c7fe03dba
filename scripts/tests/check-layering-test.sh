#!/usr/bin/env bash
# The layering check passes on a clean tree and fails when data/ includes a header of task/.
set -euo pipefail
src="$1"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/scripts" "$tmp/data" "$tmp/task" "$tmp/core" "$tmp/sonarnet"
cp "$src/scripts/check-layering" "$tmp/scripts/"
echo '#include "core/Ok.h"' > "$tmp/data/Good.cpp"
echo '#pragma once' > "$tmp/task/Task.h"
"$tmp/scripts/check-layering" "$tmp" >/dev/null || { echo "clean tree rejected"; exit 1; }

echo '#include "task/Task.h"' > "$tmp/data/Bad.cpp"
if "$tmp/scripts/check-layering" "$tmp" 2>/dev/null; then echo "data including task accepted"; exit 1; fi
rm "$tmp/data/Bad.cpp"

echo '#include <QWidget>' > "$tmp/core/Leak.cpp"
if "$tmp/scripts/check-layering" "$tmp" 2>/dev/null; then echo "Qt outside platform/gui accepted"; exit 1; fi
rm "$tmp/core/Leak.cpp"

echo '#include "core/controls/OruWnd.h"' > "$tmp/sonarnet/Bad.cpp"
if "$tmp/scripts/check-layering" "$tmp" 2>/dev/null; then echo "sonarnet including core accepted"; exit 1; fi
echo "check-layering self-test: ok"
