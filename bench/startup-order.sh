#!/usr/bin/env bash
# Writes app/startup.order: the functions of the program that its start-up
# runs, from its start to a settled first window on a private Xvfb with no
# window manager, found with callgrind on the bench build. The link lays
# these out together (cmake/RuntimeLinking.cmake). Run it after changes to
# what the start does, then rebuild; it says how many of the functions the
# start runs the file named before.
#
#   bash bench/startup-order.sh
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
# shellcheck disable=SC2086
install_missing $BUILD_PACKAGES xvfb x11-utils valgrind

cmake --preset bench >/dev/null
cmake --build --preset bench --target nubrel >/dev/null
app=build/bench/app/nubrel
order=app/startup.order

tmp=$(mktemp -d /tmp/nubrel-order-XXXXXX)
xvfb_pid=""
app_pid=""
cleanup() {
  for pid in $app_pid $xvfb_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$tmp"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 150); do grep -q . "$tmp/display" && break; sleep 0.1; done
grep -q . "$tmp/display" || { echo "startup-order: Xvfb did not start (see $tmp/xvfb.log)" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$tmp/display")"
export LANG=C.UTF-8

valgrind --tool=callgrind --demangle=no --compress-strings=no --compress-pos=no \
  --callgrind-out-file="$tmp/callgrind.out" "$app" >"$tmp/valgrind.log" 2>&1 &
app_pid=$!
shown=0
for _ in $(seq 900); do
  if xwininfo -root -children 2>/dev/null | grep -q '"Nubrel"'; then shown=1; break; fi
  sleep 0.1
done
[ "$shown" -eq 1 ] || { echo "startup-order: the program showed no window (see $tmp/valgrind.log)" >&2; exit 1; }
# What the program does once its first frame is out (the keymap, the shared
# segment) belongs to the start too.
sleep 3
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=""

# Each function callgrind saw run, where its object is the program: "ob="
# names the object of the "fn=" lines after it. Addresses without a symbol
# and callgrind's own "(below main)" name nothing the linker can place.
real_app=$(readlink -f "$app")
awk -v app="$real_app" '
  /^ob=/ { here = (substr($0, 4) == app) }
  /^fn=/ && here { name = substr($0, 4); if (name !~ /^0x/ && name !~ /^\(/) print name }
' "$tmp/callgrind.out" | LC_ALL=C sort -u >"$tmp/functions"
count=$(wc -l <"$tmp/functions")
[ "$count" -gt 0 ] || { echo "startup-order: callgrind saw no function of $app run" >&2; exit 1; }
named_before=0
if [ -f "$order" ]; then
  named_before=$(grep -v '^#' "$order" | LC_ALL=C sort -u | LC_ALL=C comm -12 - "$tmp/functions" | wc -l)
fi
{
  echo "# The functions the program's start-up runs, laid out together by the link"
  echo "# (cmake/RuntimeLinking.cmake). Written by bench/startup-order.sh."
  cat "$tmp/functions"
} >"$order"
echo "startup-order: $count functions written to $order; the file named $named_before of them before"
