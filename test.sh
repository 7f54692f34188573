#!/usr/bin/env bash
# Builds everything and runs all tests (unit, emulated-PC and DOSBox).
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKEP_TESTS=ON
cmake --build build -j"$(nproc)"
cd build
ctest --output-on-failure --no-tests=error -j"$(nproc)" "$@"
