# Sourced by the scripts in bench/ that run the program on a private X
# server without a window manager: makes a folder of its own ($tmp), starts
# Xvfb on a free display (Xvfb picks it and says which) and exports
# DISPLAY. On exit it ends the program the script started (its PID in
# $app_pid, empty when none runs), then that Xvfb, and removes the folder.
# $1 names the script in its messages.
private_xvfb_script=$1
tmp=$(mktemp -d "/tmp/nubrel-$private_xvfb_script-XXXXXX")
xvfb_pid=""
app_pid=""
private_xvfb_cleanup() {
  for pid in $app_pid $xvfb_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$tmp"
}
trap private_xvfb_cleanup EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 +extension MIT-SHM -nolisten tcp -noreset \
  3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 150); do grep -q . "$tmp/display" && break; sleep 0.1; done
if ! grep -q . "$tmp/display"; then
  echo "$private_xvfb_script: Xvfb did not start:" >&2
  cat "$tmp/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$(head -n1 "$tmp/display")"
export LANG=C.UTF-8
