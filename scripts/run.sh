#!/usr/bin/env bash
# Installs the dependencies, builds Lumora and starts the desktop program.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build_dir=build
jobs=$(nproc 2>/dev/null || echo 4)

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The program only; test.sh builds the tests and benchmarks too.
cmake --build "$build_dir" --target Lumorapp --parallel "$jobs"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run: no display found; start Lumora on a desktop or under xvfb-run."
  exit 1
fi
exec "$build_dir/app/Lumorapp" "$@"
