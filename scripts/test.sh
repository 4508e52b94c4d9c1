#!/usr/bin/env bash
# Sets up the machine, builds everything and runs all tests headless.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$top/scripts/setup.sh"
bash "$top/scripts/build.sh" "${1:-default}"
export QT_QPA_PLATFORM=offscreen
export LC_ALL=C.UTF-8
# Four more tests than cores: the four share-tool test runs spend most of their minutes
# waiting for a database server to end, and the other tests use the cores meanwhile.
jobs=$(( $(nproc) + 4 ))
cd "$top/build/${1:-default}"
# Every test runs once: a test that fails once is a fault to find, never one to run again.
ctest --output-on-failure -j"$jobs" --timeout 300
