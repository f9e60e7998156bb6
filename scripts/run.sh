#!/usr/bin/env bash
# Installs the dependencies, builds Lumora and starts the desktop program.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build_dir=build
jobs=$(nproc 2>/dev/null || echo 4)

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build_dir" --parallel "$jobs"

if [ -x "$build_dir/app/Lumora" ]; then
  exec "$build_dir/app/Lumora" "$@"
fi
echo "run: the libraries are built, but the desktop program (app/) is not built yet."
