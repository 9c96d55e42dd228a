#!/usr/bin/env bash
# The Windows programs' start-up under Wine, against the Win32 floors
# (bench/win32/floor.c: a window with its caption painted by GDI, and the same
# with the caption on a standard push button), on a private Xvfb with
# openbox: time from process start to the complete first frame, and private
# memory and working set after it; medians of rounds run side by side in
# rotating order, and ratios to the floors of the same run. Builds what it
# needs: the 64-bit program and floors (preset windows-64), the 32-bit ones
# (windows-32) where this machine runs 32-bit Windows programs, and the
# harness (bench/windows_startup.cpp, preset bench).
#
#   bash bench/windows-startup.sh            15 rounds after one warm-up
#   bash bench/windows-startup.sh --quick    5 rounds
#   bash bench/windows-startup.sh --trace    7 rounds with Wine's relay
#                                            trace of a few calls, and where
#                                            the time goes between them
#                                            (bench/windows_trace_phases.py)
#
# Results: build/bench/windows-startup/ (table.txt, samples.tsv, the logs and
# each program's settled frame as a PPM picture).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh

rounds=15 trace=0
for arg in "$@"; do
  case "$arg" in
    --quick) rounds=5 ;;
    --trace) rounds=7 trace=1 ;;
    *) echo "usage: bench/windows-startup.sh [--quick | --trace]" >&2; exit 2 ;;
  esac
done

# shellcheck disable=SC2086
install_missing $BUILD_PACKAGES $SOURCE_PACKAGES $WINDOWS_PACKAGES $BENCH_PACKAGES

# Wine's 32-bit loader is an i386 program: it runs where the kernel, or an
# emulation registered for i386 programs, runs it.
bitnesses=(64)
if /usr/lib/wine/wine --version >/dev/null 2>&1; then
  bitnesses+=(32)
else
  echo "windows-startup: this machine cannot run Wine's 32-bit loader (an i386 program); 64-bit programs only"
fi

programs=()
for bits in "${bitnesses[@]}"; do
  echo "windows-startup: building the $bits-bit program and floors (preset windows-$bits)"
  cmake --preset "windows-$bits" >/dev/null
  cmake --build --preset "windows-$bits" --target nubrel_win32_bench
  shipped=$PWD/build/windows-$bits/bench/win32/shipped
  programs+=("floor-$bits=Floor=$shipped/floor.exe" "button-$bits=Floor=$shipped/floor_button.exe"
             "nubrel-$bits=Nubrel=$shipped/nubrel.exe")
done
echo "windows-startup: building the harness (preset bench)"
cmake --preset bench >/dev/null
cmake --build --preset bench --target nubrel_windows_startup

# One prefix for the run, with 32-bit Windows in it only when it was made
# where 32-bit programs run; the traced one has Wine's relay limited to the
# calls the phases are read from.
out=build/bench/windows-startup
prefix=$PWD/build/bench/wine-prefix-${#bitnesses[@]}
options=()
if [ "$trace" -eq 1 ]; then
  prefix=$prefix-trace
  bash tests/win32/wine-run "$prefix" reg add 'HKCU\Software\Wine\Debug' /v RelayInclude /t REG_SZ \
    /d "$(python3 bench/windows_trace_phases.py --relay-include)" /f >/dev/null
  WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  options=(--trace +timestamp,+relay,+loaddll)
fi
rm -rf "$out"
mkdir -p "$out"
echo "windows-startup: $rounds rounds after one warm-up (logs in $out)"
echo "windows-startup: load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
status=0
build/bench/bench/nubrel_windows_startup --wine-run tests/win32/wine-run --prefix "$prefix" --logs "$PWD/$out" \
  --rounds "$rounds" --warmup 1 "${options[@]}" "${programs[@]}" >"$out/medians.txt" || status=$?
echo "windows-startup: load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

# One table: a column per program, each figure with its ratios to the floor
# and to the floor with a button of the same bitness.
awk '
  { name[NR] = $1; frame[$1] = $2; priv[$1] = $3; ws[$1] = $4; runs = $5 }
  END {
    header = "measure"
    for (i = 1; i <= NR; i++) header = header "|" name[i]
    print header
    split("frame priv ws", what, " ")
    label["frame"] = "process start to complete first frame"
    label["priv"] = "private memory (Private_Clean + Private_Dirty)"
    label["ws"] = "working set (VmRSS)"
    for (k = 1; k <= 3; k++) {
      m = what[k]; line = label[m]
      for (i = 1; i <= NR; i++) {
        n = name[i]; bits = n; sub(/.*-/, "", bits)
        v = (m == "frame") ? frame[n] : (m == "priv") ? priv[n] : ws[n]
        f = (m == "frame") ? frame["floor-" bits] : (m == "priv") ? priv["floor-" bits] : ws["floor-" bits]
        b = (m == "frame") ? frame["button-" bits] : (m == "priv") ? priv["button-" bits] : ws["button-" bits]
        s = (m == "frame") ? sprintf("%.0f ms", v) : sprintf("%.2f MiB", v / 1024)
        if (n ~ /^nubrel-/) s = s sprintf(" (%.2f, %.2f)", v / f, v / b)
        line = line "|" s
      }
      print line
    }
    print "runs: " runs " per program"
  }' "$out/medians.txt" >"$out/rows"
awk -F'|' '
  /^runs:/ { note = $0; next }
  { n++; for (i = 1; i <= NF; i++) { cell[n, i] = $i; if (length($i) > w[i]) w[i] = length($i) }; if (NF > nf) nf = NF }
  END {
    for (r = 1; r <= n; r++) {
      line = ""
      for (i = 1; i <= nf; i++) line = line sprintf(i == 1 ? "%-" w[i] "s" : "  %" w[i] "s", cell[r, i])
      print line
      if (r == 1) { rule = ""; for (i = 1; i <= length(line); i++) rule = rule "-"; print rule }
    }
    print ""
    print note
  }' "$out/rows" | tee "$out/table.txt"
echo
echo "medians; (A, B) are Nubrel's ratios to the floor and to the floor with a button of its bitness in this run"

if [ "$trace" -eq 1 ]; then
  phases=()
  for bits in "${bitnesses[@]}"; do
    phases+=("floor-$bits=floor.exe=$out/floor-$bits.log" "button-$bits=floor_button.exe=$out/button-$bits.log"
             "nubrel-$bits=nubrel.exe=$out/nubrel-$bits.log")
  done
  echo
  echo "where the time goes (Wine's trace time stamps, traced runs; medians):"
  python3 bench/windows_trace_phases.py "${phases[@]}" | tee "$out/phases.txt"
fi
# A run whose window never showed its settled frame was said above, and
# fails the bench; the table has the runs that did.
exit "$status"
