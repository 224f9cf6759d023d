#!/usr/bin/env bash
# Installs what is needed, builds Tollbrook and starts the console.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DTOLLBROOK_TESTS=OFF
cmake --build build-release -j"$(nproc)"
exec build-release/bin/tollbrook "$@"
