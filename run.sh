#!/usr/bin/env bash
# Builds kepview and dosrun, then views a capture file with KEPVIEW.EXE on
# the emulated PC in this terminal: the bundled sample, or FILE, whose
# directory becomes drive C: (Del removes screens from that very file).
#
#   ./run.sh [FILE]
#
# It builds in build-run/, a folder of its own without the test suites, so
# that build/ stays the full build (RUN_SH_BUILD_DIR names another folder).
set -euo pipefail
file=""
if (($#)); then
  if [ "$1" = -h ] || [ "$1" = --help ]; then
    sed -n '2,9s/^# \{0,1\}//p' "$0"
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
build=${RUN_SH_BUILD_DIR:-build-run}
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
configure=()  # a folder already configured keeps its settings
[ -f "$build/CMakeCache.txt" ] || configure=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKEP_TESTS=OFF)
echo "run.sh: building KEPVIEW.EXE and dosrun in $build/ ..." >&2
if ! cmake -S . -B "$build" "${configure[@]}" >"$log" 2>&1 ||
   ! cmake --build "$build" -j"$(nproc)" --target kepview_exe dosrun sample_capture 2>&1 | tee -a "$log" | progress; then
  cat "$log" >&2
  echo "run.sh: the build failed" >&2
  exit 1
fi

if [ -z "$file" ]; then
  cp "$build/samples/KEP.SCN" "$work/KEP.SCN"
  file="$work/KEP.SCN"
fi
# KEPVIEW ends with 0 whatever it found, and says what it could not show
# in few words: say it here, after the session.
why=""
if [ ! -r "$file" ]; then
  why="it cannot be read"
elif (($(stat -c %s "$file") < 4000)); then
  why="it holds $(stat -c %s "$file") bytes, less than one screen (4000 bytes)"
fi
name=$("$build/dosrun/dosrun" --dos-name "$file")  # its 8.3 name, or alias
rc=0
"$build/dosrun/dosrun" --drive C="$(dirname "$file")" "$build/viewer/KEPVIEW.EXE" "$name" || rc=$?
if ((rc == 0)) && [ -n "$why" ]; then
  echo "run.sh: KEPVIEW could not show $file: $why" >&2
  exit 1
fi
exit $rc
