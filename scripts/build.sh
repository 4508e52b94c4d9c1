#!/usr/bin/env bash
# Configures and builds the project in build/ (Release with debug info, Ninja).
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$top"
preset="${1:-default}"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
