#!/usr/bin/env bash
# Writes app/startup.order: the functions of the program that its start-up
# runs, from its start to a settled first window on a private Xvfb with no
# window manager, then those that only its first press of Enter runs (the
# roll, the first decoding of a face), found with callgrind on the bench
# build. The link lays out the first group together at the front of the
# code and the second right after it (cmake/RuntimeLinking.cmake), so that
# neither brings in pages of the other or of code that neither runs. Run it
# after changes to what the start or a roll does, then rebuild; it says how
# many of the functions the file named before.
#
#   bash bench/startup-order.sh
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
# shellcheck disable=SC2086
install_missing $BUILD_PACKAGES xvfb x11-utils xdotool valgrind

cmake --preset bench >/dev/null
cmake --build --preset bench --target nubrel >/dev/null
app=build/bench/app/nubrel
order=app/startup.order

. bench/private-xvfb.sh startup-order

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
# segment) belongs to the start too. Each dump holds what ran since the one
# before it.
sleep 3
callgrind_control --dump=start "$app_pid" >/dev/null
# Without a window manager the window has the keyboard focus by now.
xdotool key Return
sleep 3
callgrind_control --dump=press "$app_pid" >/dev/null
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=""

# Each function callgrind saw run, where its object is the program: "ob="
# names the object of the "fn=" lines after it. Addresses without a symbol
# and callgrind's own "(below main)" name nothing the linker can place.
real_app=$(readlink -f "$app")
functions_in() {
  awk -v app="$real_app" '
    /^ob=/ { here = (substr($0, 4) == app) }
    /^fn=/ && here { name = substr($0, 4); if (name !~ /^0x/ && name !~ /^\(/) print name }
  ' "$1" | LC_ALL=C sort -u
}
dumps=("$tmp"/callgrind.out.*)
[ "${#dumps[@]}" -ge 2 ] || { echo "startup-order: callgrind wrote ${#dumps[@]} dumps, not 2" >&2; exit 1; }
functions_in "${dumps[0]}" >"$tmp/start"
functions_in "${dumps[1]}" | LC_ALL=C comm -23 - "$tmp/start" >"$tmp/press"
count=$(wc -l <"$tmp/start")
pressed=$(wc -l <"$tmp/press")
if [ "$count" -eq 0 ] || [ "$pressed" -eq 0 ]; then
  echo "startup-order: callgrind saw $count functions of the start run and $pressed of the press" >&2
  exit 1
fi
named_before=0
if [ -f "$order" ]; then
  named_before=$(grep -v '^#' "$order" | LC_ALL=C sort -u |
    LC_ALL=C comm -12 - <(LC_ALL=C sort -u "$tmp/start" "$tmp/press") | wc -l)
fi
{
  echo "# The functions the program's start-up runs, laid out together by the link"
  echo "# (cmake/RuntimeLinking.cmake), then those that only its first press runs."
  echo "# Written by bench/startup-order.sh."
  cat "$tmp/start"
  echo "# The first press."
  cat "$tmp/press"
} >"$order"
echo "startup-order: $count functions of the start and $pressed of the first press written to $order;" \
  "the file named $named_before of them before"
