#!/usr/bin/env bash
# Sets up the machine, builds everything and runs all tests headless.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$top/scripts/setup.sh"
bash "$top/scripts/build.sh" "${1:-default}"
export QT_QPA_PLATFORM=offscreen
export LC_ALL=C.UTF-8
jobs=$(nproc)
cd "$top/build/${1:-default}"
# A test that fails is run once more, so that a rare timing hiccup on a loaded machine
# does not fail the run; a real fault fails both times.
ctest --output-on-failure -j"$jobs" --timeout 300 --repeat until-pass:2
