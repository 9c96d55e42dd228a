#!/usr/bin/env bash
# Screenshots Nubrel's window, frame included, on a private Xvfb with openbox:
# starts both on a free display, runs the given binary, optionally types keys,
# clicks or resizes, saves a PNG, and stops only the processes it started.
set -euo pipefail

usage() {
  cat >&2 <<'USAGE'
usage: tools/screenshot.sh [options] NUBREL_BINARY OUTPUT.png
  --press KEY    send KEY (an X keysym name: Return, space, Tab, Right...) before
                 the shot; may be given more than once, sent in order
  --click X,Y    click the left button at client coordinates X,Y
  --resize WxH   resize the window's client area to W x H
  --dpi N        set Xft.dpi to N on the server before the program starts
  --show CMD     NUBREL_SHOW_COMMAND for the program (normal, maximized, minimized)
  --root         save the whole screen instead of the window
USAGE
  exit 2
}

here=$(cd "$(dirname "$0")" && pwd)
rc_file="$here/../tests/e2e/openbox-rc.xml"
actions=()
dpi=""
show=""
whole_screen=0
while [ $# -gt 0 ]; do
  case "$1" in
    --press) [ $# -ge 2 ] || usage; actions+=("key:$2"); shift 2 ;;
    --click) [ $# -ge 2 ] || usage; actions+=("click:$2"); shift 2 ;;
    --resize) [ $# -ge 2 ] || usage; actions+=("resize:$2"); shift 2 ;;
    --dpi) [ $# -ge 2 ] || usage; dpi=$2; shift 2 ;;
    --show) [ $# -ge 2 ] || usage; show=$2; shift 2 ;;
    --root) whole_screen=1; shift ;;
    -h|--help) usage ;;
    --*) echo "screenshot.sh: unknown option $1" >&2; usage ;;
    *) break ;;
  esac
done
[ $# -eq 2 ] || usage
binary=$1
output=$2
[ -x "$binary" ] || { echo "screenshot.sh: $binary is not an executable" >&2; exit 2; }
for tool in Xvfb openbox xdotool xprop xwininfo import; do
  command -v "$tool" >/dev/null || { echo "screenshot.sh: $tool is not installed" >&2; exit 2; }
done

tmp=$(mktemp -d /tmp/nubrel-shot-XXXXXX)
xvfb_pid=""
wm_pid=""
app_pid=""
cleanup() {
  for pid in $app_pid $wm_pid $xvfb_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$tmp"
}
trap cleanup EXIT

# Polls a condition up to $1 tenths of a second.
wait_for() {
  local tenths=$1
  shift
  for ((i = 0; i < tenths * 4; i++)); do
    if "$@"; then return 0; fi
    sleep 0.025
  done
  return 1
}

Xvfb -displayfd 3 -screen 0 1024x768x24 +extension XTEST +extension DAMAGE +extension MIT-SHM \
  -nolisten tcp -noreset 3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
xvfb_pid=$!
wait_for 150 grep -q . "$tmp/display" || { echo "screenshot.sh: Xvfb did not start" >&2; cat "$tmp/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$tmp/display")"

if [ -n "$dpi" ]; then
  xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	$dpi"
fi

# openbox runs the --startup command once it handles clients; until then a
# new window could miss its frame. Our config only, no user's or system's.
XDG_CONFIG_HOME="$tmp" XDG_CONFIG_DIRS="$tmp" \
  openbox --config-file "$rc_file" --startup "touch $tmp/wm-ready" >"$tmp/openbox.log" 2>&1 &
wm_pid=$!
wait_for 150 test -e "$tmp/wm-ready" || { echo "screenshot.sh: openbox did not start" >&2; cat "$tmp/openbox.log" >&2; exit 1; }

if [ -n "$show" ]; then export NUBREL_SHOW_COMMAND="$show"; else unset NUBREL_SHOW_COMMAND; fi
"$binary" >"$tmp/app.log" 2>&1 &
app_pid=$!

find_window() {
  local w
  for w in $(xdotool search --name '^Nubrel$' 2>/dev/null); do
    if xprop -id "$w" WM_CLASS 2>/dev/null | grep -q '"Nubrel"'; then echo "$w"; return 0; fi
  done
  return 1
}
window=""
wait_for 150 eval 'window=$(find_window)' || {
  echo "screenshot.sh: no window titled Nubrel appeared" >&2
  cat "$tmp/app.log" >&2
  exit 1
}
# Let the first frame reach the screen.
sleep 0.5

for action in "${actions[@]}"; do
  case "$action" in
    key:*) xdotool key --clearmodifiers "${action#key:}" ;;
    click:*)
      xy=${action#click:}
      xdotool mousemove --window "$window" "${xy%,*}" "${xy#*,}" click 1
      ;;
    resize:*)
      size=${action#resize:}
      xdotool windowsize "$window" "${size%x*}" "${size#*x}"
      ;;
  esac
  sleep 0.3
done

if ! kill -0 "$app_pid" 2>/dev/null; then
  echo "screenshot.sh: the program ended early:" >&2
  cat "$tmp/app.log" >&2
  exit 1
fi

target=root
if [ "$whole_screen" -eq 0 ]; then
  if xwininfo -id "$window" | grep -q 'IsViewable'; then
    # The frame is the window openbox put ours in, a child of the root.
    frame=$window
    while :; do
      parent=$(xwininfo -tree -id "$frame" | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p')
      root=$(xwininfo -tree -id "$frame" | sed -n 's/^ *Root window id: \(0x[0-9a-f]*\).*/\1/p')
      [ "$parent" = "$root" ] && break
      frame=$parent
    done
    target=$frame
  else
    echo "screenshot.sh: the window is not on screen (minimized?); saving the whole screen" >&2
  fi
fi
import -window "$target" "png:$output"
echo "screenshot.sh: saved $output (display $DISPLAY, window $window)"
