#!/usr/bin/env bash
# Counts #include lines between folders: "from -> to: count" for every pair of different
# folders. Folders are the first level under src/ (src/editor, src/engine, ...), and tools/,
# tests/, bench/, fuzz/ and examples/ as wholes. Only project headers ("...") are counted.
# Usage: scripts/include-map.sh [--upward LAYERS_FILE]
set -euo pipefail
cd "$(dirname "$0")/.."

folder_of() {
  case $1 in
    src/*) echo "$1" | cut -d/ -f2 ;;
    *) echo "$1" | cut -d/ -f1 ;;
  esac
}

for f in $(git ls-files 'src/*.h' 'src/*.cpp' 'tools/*.h' 'tools/*.cpp' 'tests/*.h' 'tests/*.cpp' \
             'bench/*.h' 'bench/*.cpp' 'fuzz/*.h' 'fuzz/*.cpp' 'examples/*.cpp'); do
  from=$(folder_of "$f")
  dir=$(dirname "$f")
  sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$f" | while read -r inc; do
    # Includes are written from src/ (the include root) or relative to the including file.
    if [ -e "src/$inc" ]; then to=$(folder_of "src/$inc")
    elif [ -e "$dir/$inc" ]; then to=$(folder_of "$(realpath --relative-to=. "$dir/$inc")")
    else continue
    fi
    [ "$from" = "$to" ] || echo "$from -> $to"
  done
done | sort | uniq -c | awk '{ printf "%s %s %s: %d\n", $2, $3, $4, $1 }'
