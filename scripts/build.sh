#!/usr/bin/env bash
# Configures and builds the project in build/<preset> (Ninja).
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$top"
preset="${1:-default}"
cmake --preset "$preset" >/dev/null
# Qt's automoc/autouic do not notice source files that a glob added since the last build;
# when the list of sources changed, make them scan again.
stamp="build/$preset/.source-list"
list="$(find src tests -name '*.cpp' -o -name '*.h' -o -name '*.ui' | sort | md5sum)"
if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$list" ]; then
  find "build/$preset" -path '*_autogen/timestamp' -delete 2>/dev/null || true
fi
cmake --build --preset "$preset"
echo "$list" > "$stamp"
