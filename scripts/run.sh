#!/usr/bin/env bash
# Sets up the machine, builds and starts kornalis.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$top/scripts/setup.sh"
bash "$top/scripts/build.sh"
exec "$top/build/default/bin/kornalis" "$@"
