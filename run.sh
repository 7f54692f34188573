#!/usr/bin/env bash
# Builds the project and shows the bundled sample capture file with
# KEPVIEW.EXE on the emulated PC, in this terminal.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target kepview_exe dosrun sample_capture >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp build/viewer/KEPVIEW.EXE "$work/"
cp build/samples/KEP.SCN "$work/KEP.SCN"
build/emu/dosrun --drive C="$work" C:\\KEPVIEW.EXE "$@"
