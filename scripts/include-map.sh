#!/usr/bin/env bash
# Counts #include lines between folders and checks that they only run down the layer map of
# docs/architecture.md. Prints "from -> to: count" for every pair of different folders, the
# folders being those of src/ (src/engine counts as engine), each suite under tests/ (as
# tests/engine, ...), and tools/, bench/, fuzz/ and examples/ as wholes. Only project headers
# ("...") are counted. With --check, also lists every include that runs upward or sideways
# and exits non-zero when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

# Layer of each folder: a folder may include only its own and lower layers. Tests, tools,
# benchmarks and fuzz targets sit at the layer they exercise.
declare -A rank=(
  [vst2]=0 [platform]=0 [midi_file]=0 [facade]=0
  [patch]=1
  [tone]=2 [panel]=2
  [engine]=3
  [synth]=4
  [editor]=5
  [framework]=6 [lv2]=6 [host]=6
  [tools]=7
  [tests/patch]=1 [tests/tone]=2 [tests/engine]=3 [tests/synth]=4 [tests/editor]=5
  [tests/framework]=6 [tests/editor_window]=6 [tests/e2e]=6 [tests/e2e_sound]=6
  [tests/windows]=6 [tests/halvern]=7 [tests/lv2]=7 [bench]=6 [fuzz]=6 [examples]=7
  [tests]=0
)

folder_of() {
  case $1 in
    src/*) echo "$1" | cut -d/ -f2 ;;
    tests/*/*) echo "$1" | cut -d/ -f1-2 ;;
    *) echo "$1" | cut -d/ -f1 ;;
  esac
}

pairs=$(
  for f in $(git ls-files 'src/*.h' 'src/*.cpp' 'tools/*.h' 'tools/*.cpp' 'tests/*.h' 'tests/*.cpp' \
               'bench/*.h' 'bench/*.cpp' 'fuzz/*.h' 'fuzz/*.cpp' 'examples/*.cpp'); do
    from=$(folder_of "$f")
    dir=$(dirname "$f")
    sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$f" | while read -r inc; do
      # Includes are written from src/ (the include root), from tests/, or relative to the file.
      to=""
      for root in src "$dir" tests; do
        if [ -e "$root/$inc" ]; then to=$(folder_of "$(realpath --relative-to=. "$root/$inc")"); break; fi
      done
      [ -n "$to" ] || continue
      [ "$from" = "$to" ] || echo "$from -> $to $f"
    done
  done
)

printf '%s\n' "$pairs" | awk 'NF { print $1, $2, $3 }' | sort | uniq -c | awk '{ printf "%s %s %s: %d\n", $2, $3, $4, $1 }'

[ "${1:-}" = "--check" ] || exit 0
bad=0
while read -r from _ to file; do
  [ -n "$from" ] || continue
  # Test helpers shared between suites (tests/framework/event_list.h for fuzz) count as the
  # layer of the suite they belong to.
  fr=${rank[$from]:-}
  tr=${rank[$to]:-}
  if [ -z "$fr" ] || [ -z "$tr" ]; then
    echo "unmapped: $from -> $to ($file)"; bad=1
  elif [ "$tr" -gt "$fr" ] || { [ "$tr" -eq "$fr" ] && [[ $from != tests/* && $from != bench && $from != fuzz ]]; }; then
    echo "upward or sideways: $from -> $to ($file)"; bad=1
  fi
done <<<"$pairs"
# Front ends reach the synth only through its facade (facade/synth.h): they include nothing
# of synth/ and what lies below it (engine, tone, panel, patch).
for f in $(git ls-files 'src/framework/*' 'src/lv2/*'); do
  while read -r inc; do
    case $inc in
      synth/* | engine/* | tone/* | panel/* | patch/*) echo "past the facade: $f includes $inc"; bad=1 ;;
    esac
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$f")
done
[ "$bad" -eq 0 ] && echo "include map: every include runs down the layers, and front ends stop at the facade"
exit "$bad"
