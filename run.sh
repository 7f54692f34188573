#!/usr/bin/env bash
# Builds kepview and dosrun, then views a capture file with KEPVIEW.EXE on
# the emulated PC in this terminal: the bundled sample, or FILE, whose
# directory becomes drive C: (Del removes screens from that very file).
#
#   ./run.sh [FILE]
set -euo pipefail
file=""
if (($#)); then
  if [ "$1" = -h ] || [ "$1" = --help ]; then
    sed -n '2,6s/^# \{0,1\}//p' "$0"
    exit 0
  fi
  if (($# > 1)); then
    echo "usage: ./run.sh [FILE]" >&2
    exit 2
  fi
  if [ -d "$1" ]; then
    echo "run.sh: $1 is a directory; run.sh takes a capture file (./run.sh DIR/KEP.SCN)" >&2
    exit 2
  fi
  if [ ! -e "$1" ]; then
    echo "run.sh: $1: no such file" >&2
    exit 2
  fi
  if [ ! -f "$1" ]; then
    echo "run.sh: $1 is not a regular file; run.sh takes a capture file" >&2
    exit 2
  fi
  file=$(realpath "$1")
fi
cd "$(dirname "$0")"
tools/install-deps.sh --no-tests

# The first build takes a while: show how far it has got on one line, as
# each line comes (a shell loop: awk may buffer its input from a pipe, as
# Debian's mawk does, and then shows everything at the end).
progress() {
  local line
  if [ -t 2 ]; then
    while IFS= read -r line; do
      if [[ $line =~ ^\[\ *[0-9]+%\] ]]; then
        printf '\r\033[K%s' "${line:0:76}" >&2
      fi
    done
    printf '\r\033[K' >&2
  else
    cat >/dev/null
  fi
}
log=$(mktemp)
work=$(mktemp -d)
trap 'rm -rf "$log" "$work"' EXIT
configure=()
[ -f build/CMakeCache.txt ] || configure=(-DKEP_TESTS=OFF)  # a fresh folder: no test suites
echo "run.sh: building KEPVIEW.EXE and dosrun in build/ ..." >&2
if ! cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "${configure[@]}" >"$log" 2>&1 ||
   ! cmake --build build -j"$(nproc)" --target kepview_exe dosrun sample_capture 2>&1 | tee -a "$log" | progress; then
  cat "$log" >&2
  echo "run.sh: the build failed" >&2
  exit 1
fi

if [ -z "$file" ]; then
  cp build/samples/KEP.SCN "$work/KEP.SCN"
  file="$work/KEP.SCN"
fi
name=$(build/dosrun/dosrun --dos-name "$file")  # its 8.3 name, or alias
rc=0
build/dosrun/dosrun --drive C="$(dirname "$file")" build/viewer/KEPVIEW.EXE "$name" || rc=$?
exit $rc
