#!/usr/bin/env bash
# Cross-builds the Windows module and its test programs with MinGW-w64 and runs them under
# Wine in a fresh prefix: the module's exports and imports, every suite registered in the
# Windows build's CTest, and the same-bits comparison of the Linux and Windows builds.
# Ends with "windows: N passed, M failed" and a non-zero exit on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${HALVERN_JOBS:-$(nproc)}
start_s=$EPOCHREALTIME

bash scripts/install-deps.sh

passed=0
failed=0
failures=()
pass() { passed=$((passed + 1)); echo "  pass  $1"; }
fail() { failed=$((failed + 1)); failures+=("$1"); echo "  FAIL  $1${2:+: $2}"; }
summary() {
  for f in "${failures[@]}"; do echo "  failed: $f"; done
  echo "windows: $passed passed, $failed failed"
}
stamp() { awk -v a="$start_s" -v b="$EPOCHREALTIME" -v m="$1" 'BEGIN { printf "%s (%.1f s)\n", m, b - a }'; }

# The prefix boots (6 to 9 s) while the cross build runs.
# shellcheck source=scripts/wine-env.sh
source scripts/wine-env.sh
boot_pid=""
stop_all() {
  [ -z "$boot_pid" ] || kill "$boot_pid" 2>/dev/null || true
  [ -z "${linux_pid:-}" ] || kill "$linux_pid" 2>/dev/null || true
  rm -f "${boot_log:-}" "${linux_log:-}"
  wine_env_stop
}
trap stop_all EXIT
if ! wine_env_begin; then
  fail "display for Wine"
  summary
  exit 1
fi
boot_log=$(mktemp /tmp/halvern-wineboot.XXXXXX)
wine_env_boot >"$boot_log" 2>&1 &
boot_pid=$!

echo "== windows: cross build"
if ! cmake --preset windows >/dev/null || ! cmake --build --preset windows -j "$jobs"; then
  fail "cross build"
  summary
  exit 1
fi
stamp "built"

# The Linux build of the same-bits dump, in the background while Wine runs.
linux_pid=""
linux_log=""
if [ -f build/windows/tests/windows/halvern_bitdump.exe ]; then
  linux_log=$(mktemp /tmp/halvern-wincmp.XXXXXX)
  (
    [ -f build/wincmp-linux/build.ninja ] ||
      cmake -S . -B build/wincmp-linux -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVERN_BENCH=OFF
    cmake --build build/wincmp-linux --target halvern_bitdump halvern -j "$jobs"
  ) >"$linux_log" 2>&1 &
  linux_pid=$!
fi

# The module a Windows host loads: exactly the two entry points, and nothing to load but
# system DLLs (a missing runtime DLL makes LoadLibrary fail with no message at all).
check_module() {
  local dll=$1 dump exports imports bad
  dump=$(x86_64-w64-mingw32-objdump -p "$dll")
  exports=$(printf '%s\n' "$dump" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
    sed -n 's/^\s*\[ *[0-9]*\] *//p' | sort | tr '\n' ' ')
  if [ "$exports" = "VSTPluginMain main " ]; then
    pass "Halvern.dll exports VSTPluginMain and main only"
  else
    fail "Halvern.dll exports VSTPluginMain and main only" "exports: $exports"
  fi
  imports=$(printf '%s\n' "$dump" | sed -n 's/^\s*DLL Name: *//p' | tr 'A-Z' 'a-z' | sort -u | tr '\n' ' ')
  bad=""
  for d in $imports; do
    case "$d" in
      kernel32.dll | user32.dll | gdi32.dll | msvcrt.dll | comdlg32.dll | shell32.dll | ole32.dll | advapi32.dll) ;;
      *) bad="$bad $d" ;;
    esac
  done
  if [ -z "$bad" ]; then
    pass "Halvern.dll imports system DLLs only ($imports)"
  else
    fail "Halvern.dll imports system DLLs only" "also imports$bad"
  fi
}

echo "== windows: module"
dll=$(find build/windows -name Halvern.dll -type f | head -n 1)
if [ -n "$dll" ]; then
  check_module "$dll"
else
  fail "Halvern.dll built"
fi

echo "== windows: wine prefix"
if ! wait "$boot_pid"; then
  sed 's/^/  /' "$boot_log"
  rm -f "$boot_log"
  boot_pid=""
  fail "wine prefix set-up"
  summary
  exit 1
fi
boot_pid=""
rm -f "$boot_log"
stamp "prefix ready in $WINEPREFIX"

echo "== windows: suites under wine"
# The editor suite leaves a picture of the panel as GDI under Wine draws it.
export HALVERN_EDITOR_SHOT="$root/build/windows/editor-wine.bmp"
rm -f "$HALVERN_EDITOR_SHOT" "${HALVERN_EDITOR_SHOT%.bmp}.png"
# CTest starts each suite through `wine` (the toolchain's emulator) under its own timeout.
ctest_log=$(mktemp /tmp/halvern-ctest.XXXXXX)
set +e
timeout 900 ctest --test-dir build/windows -L windows -j "$jobs" --output-on-failure --no-tests=ignore \
  --output-junit "$root/build/windows/windows-tests.xml" >"$ctest_log" 2>&1
ctest_rc=$?
set -e
failed_before=$failed
tr -d '\r' <"$ctest_log" | sed 's/^/  /'
# One result per suite from CTest's progress lines ("1/3 Test #1: name ....   Passed").
while read -r status name; do
  if [ "$status" = Passed ]; then pass "$name"; else fail "$name" "$status"; fi
done < <(tr -d '\r' <"$ctest_log" | awk '/^ *[0-9]+\/[0-9]+ +Test +#[0-9]+: / {
    name = $4; status = ($0 ~ /[.] +Passed +[0-9.]+ sec/) ? "Passed" : "Failed"
    if (status == "Failed" && match($0, /[*][*][*][A-Za-z: ]+/)) status = substr($0, RSTART + 3, RLENGTH - 3)
    gsub(/ +$/, "", status); gsub(/ /, "_", status)
    print status, name }')
rm -f "$ctest_log"
# CTest itself failing (or timing out) with no suite to blame is a failure too.
if [ "$ctest_rc" -ne 0 ] && [ "$failed" -eq "$failed_before" ]; then fail "ctest" "exit $ctest_rc"; fi
if [ -f "$HALVERN_EDITOR_SHOT" ] && convert "$HALVERN_EDITOR_SHOT" "${HALVERN_EDITOR_SHOT%.bmp}.png" 2>/dev/null; then
  rm -f "$HALVERN_EDITOR_SHOT"
  echo "  editor picture: ${HALVERN_EDITOR_SHOT%.bmp}.png"
elif [ -f "$HALVERN_EDITOR_SHOT" ]; then
  echo "  editor picture: $HALVERN_EDITOR_SHOT"
fi
stamp "suites done"

# Same bits: the Linux build and the Windows build of halvern_bitdump (tables, coefficients,
# curves and the sound of fixed scripts, through the engine and through the module) must
# write identical files. The Linux side builds in its own folder while Wine runs the suites.
if [ -n "$linux_pid" ]; then
  echo "== windows: same bits as the Linux build"
  bits=build/windows/bits
  mkdir -p "$bits"
  rm -f "$bits"/linux.bits "$bits"/windows.bits
  if ! wait "$linux_pid"; then
    linux_pid=""
    sed 's/^/  /' "$linux_log"
    fail "Linux build of halvern_bitdump"
  else
    linux_pid=""
    lin_ok=1
    build/wincmp-linux/tests/windows/halvern_bitdump "$bits/linux.bits" || lin_ok=0
    win_ok=1
    timeout 300 wine build/windows/tests/windows/halvern_bitdump.exe "$bits/windows.bits" || win_ok=0
    if [ "$lin_ok" -eq 0 ] || [ "$win_ok" -eq 0 ]; then
      fail "bit dumps written" "linux $lin_ok, windows $win_ok"
    elif out=$(build/wincmp-linux/tests/windows/halvern_bitdump --compare "$bits/linux.bits" "$bits/windows.bits"); then
      printf '%s\n' "$out" | sed 's/^/  /'
      pass "Linux and Wine builds write the same bits ($(stat -c %s "$bits/linux.bits") bytes)"
    else
      printf '%s\n' "$out" | sed 's/^/  /'
      fail "Linux and Wine builds write the same bits"
    fi
  fi
  # The tool's report of the module, text formatted by each C library: the same lines
  # but for the module's own path (and Wine's CRLF line ends).
  if [ -f build/windows/tools/halvern/halvern.exe ] && [ -x build/wincmp-linux/tools/halvern/halvern ]; then
    info_lin=$(build/wincmp-linux/tools/halvern/halvern info 2>&1 | grep -v '^module:') || info_lin="(failed)"
    info_win=$(timeout 60 wine build/windows/tools/halvern/halvern.exe info 2>/dev/null | tr -d '\r' |
      grep -v '^module:') || info_win="(failed)"
    if [ "$info_lin" = "$info_win" ] && [ "$info_lin" != "(failed)" ]; then
      pass "halvern info under Wine prints what it prints on Linux ($(printf '%s\n' "$info_lin" | wc -l) lines)"
    else
      diff <(printf '%s\n' "$info_lin") <(printf '%s\n' "$info_win") | head -20 | sed 's/^/  /'
      fail "halvern info under Wine prints what it prints on Linux"
    fi
  fi
  rm -f "$linux_log"
  stamp "comparison done"
else
  fail "halvern_bitdump.exe built"
fi

stop_all
trap - EXIT
stamp "done"
summary
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
