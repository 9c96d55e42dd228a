#!/usr/bin/env bash
# Where Nubrel's start-up goes, on a private Xvfb (no window manager, so no
# frame to wait for): the shared libraries it loads and the dynamic loader's
# own time, fontconfig's part alone, instruction counts of the whole start-up
# under callgrind (repeatable, unlike timings on these machines), and what
# its resident memory is made of. Run by `scripts/bench --profile`, after the
# bench preset is built; writes build/bench/results/profile/.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=build/bench/bench
app=build/bench/app/nubrel
floor=$bin/nubrel_floor
text_floor=$bin/nubrel_text_floor
out=build/bench/results/profile
mkdir -p "$out"
for tool in Xvfb valgrind callgrind_annotate xwininfo; do
  command -v "$tool" >/dev/null || { echo "profile: $tool is not installed" >&2; exit 2; }
done

. bench/private-xvfb.sh profile

# Set-up only (not a measurement): waits up to $1 seconds for a top-level
# window named $2.
wait_window() {
  for _ in $(seq $(($1 * 10))); do
    xwininfo -root -children 2>/dev/null | grep -q "\"$2\"" && return 0
    sleep 0.1
  done
  return 1
}
stop_app() {
  kill "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

{
  echo "== shared libraries loaded"
  printf "nubrel: %s   floor: %s   text floor: %s\n" "$(ldd "$app" | wc -l)" "$(ldd "$floor" | wc -l)" \
    "$(ldd "$text_floor" | wc -l)"

  echo "== dynamic loader (LD_DEBUG=statistics, median of 15 starts, cycles)"
  for prog in "$app" "$floor" "$text_floor"; do
    for _ in $(seq 15); do
      LD_DEBUG=statistics LD_DEBUG_OUTPUT="$tmp/ld" "$prog" >/dev/null 2>&1 &
      app_pid=$!
      for _ in $(seq 50); do ls "$tmp"/ld.* >/dev/null 2>&1 && break; sleep 0.05; done
      sleep 0.2
      stop_app
      sed -n 's/.*total startup time in dynamic loader: *\([0-9]*\) cycles.*/\1/p' "$tmp"/ld.* | head -n1
      rm -f "$tmp"/ld.*
    done | median | sed "s|^|$(basename "$prog"): |"
  done

  echo "== fontconfig alone: FcInit + the window font's match (median of 15 processes, ms)"
  for _ in $(seq 15); do "$bin/nubrel_fcmatch"; done >"$tmp/fc"
  printf "FcInit %s  FcFontMatch %s\n" "$(awk '{ print $2 }' "$tmp/fc" | median)" "$(awk '{ print $5 }' "$tmp/fc" | median)"

  echo "== resident memory of a running Nubrel by mapping (kB, largest first)"
  "$app" >/dev/null 2>&1 &
  app_pid=$!
  wait_window 15 Nubrel
  sleep 0.5
  awk '
    /^[0-9a-f]+-[0-9a-f]+ / { name = (NF >= 6 ? $6 : "[anon]") }
    /^Rss:/ { rss[name] += $2 }
    /^Private_Clean:|^Private_Dirty:/ { priv[name] += $2 }
    END { for (n in rss) if (rss[n] > 0) printf "%7d rss %7d private  %s\n", rss[n], priv[n], n }' \
    "/proc/$app_pid/smaps" | sort -rn | head -n 14
  grep -E '^(VmHWM|VmRSS|RssAnon|RssFile|RssShmem)' "/proc/$app_pid/status"
  stop_app

  echo "== instructions of the start-up, to the first frame (callgrind, inclusive)"
  valgrind --tool=callgrind --callgrind-out-file="$out/callgrind.startup.out" "$app" >"$tmp/vg.log" 2>&1 &
  app_pid=$!
  wait_window 90 Nubrel
  sleep 3
  stop_app
  callgrind_annotate --inclusive=yes "$out/callgrind.startup.out" 2>/dev/null >"$out/startup-inclusive.txt" || true
  callgrind_annotate "$out/callgrind.startup.out" 2>/dev/null >"$out/startup-self.txt" || true
  total=$(sed -n 's/^ *\([0-9,]*\) .*PROGRAM TOTALS.*/\1/p' "$out/startup-inclusive.txt" | tr -d ,)
  echo "total instructions: $total"
  # The parts asked about, each as a share of the total.
  for f in ':_dl_start ' ':_dl_relocate_object ' ':main ' ':TApplication::Initialize()' \
           ':TForm1::TForm1' ':TForm::ReadDescription' ':TFont::TextHeight' ':FcInit ' ':FcConfigParseAndLoad ' \
           ':XML_ParseBuffer ' ':FcFontMatch ' ':FT_Open_Face ' ':TApplication::Run()' ':TForm::Show()' \
           ':TForm::PaintPending()' ':XOpenDisplay ' ':XkbSetDetectableAutoRepeat '; do
    { grep -m1 -e "$f" "$out/startup-inclusive.txt" || true; } | awk -v t="$total" '{ n = $1; gsub(",", "", n); printf "%6.1f%%  %s\n", 100 * n / t, $0 }'
  done
  echo "== top 15 functions by their own instructions"
  { grep -E '^ *[0-9,]+ ' "$out/startup-self.txt" || true; } | sed -n '2,16p' | cut -c1-160

  echo "== heap at its peak during start-up (massif), largest allocation sites"
  valgrind --tool=massif --depth=12 --massif-out-file="$out/massif.startup.out" "$app" >"$tmp/ms.log" 2>&1 &
  app_pid=$!
  wait_window 90 Nubrel
  sleep 3
  stop_app
  ms_print "$out/massif.startup.out" 2>/dev/null >"$out/massif.txt" || true
  { grep -E '^ *(->|\| *->)[0-9.]+% ' "$out/massif.txt" || true; } | head -n 40 | cut -c1-170
} 2>&1 | tee "$out/summary.txt"
echo "profile: written to $out (callgrind_annotate $out/callgrind.startup.out for more)"
