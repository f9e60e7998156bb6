#!/usr/bin/env bash
# Installs the dependencies, builds Lumora and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build_dir=build
jobs=$(nproc 2>/dev/null || echo 4)

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build_dir" --parallel "$jobs"

cd "$build_dir"
status=0
ctest --output-on-failure --parallel "$jobs" --label-exclude gl || status=1

# 3D-view tests need a display: one Xvfb for all of them when none is set.
if ctest -N --label-regex gl 2>/dev/null | grep -q -E 'Total Tests: [1-9]'; then
  if [ -n "${DISPLAY:-}" ]; then
    QT_QPA_PLATFORM=xcb ctest --output-on-failure --label-regex gl || status=1
  else
    QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" \
      ctest --output-on-failure --label-regex gl || status=1
  fi
fi
exit $status
