#!/usr/bin/env bash
# Runs a command inside a Wayland compositor of its own: sway, headless, with one 1280x1024
# output and no input devices, then stops it. sway refuses to run as root, so under root it runs
# as the user nobody, in a runtime folder of that user's own; the command keeps running as the
# caller, and reaches the compositor through WAYLAND_DISPLAY (the socket's full path) and SWAYSOCK.
set -euo pipefail
for tool in sway swaymsg wtype foot grim; do
  command -v "$tool" >/dev/null || {
    echo "with-sway.sh: $tool is missing (Debian's packages sway, wtype, foot and grim; scripts/setup" \
      "installs them)" >&2
    exit 1
  }
done

tmp=$(mktemp -d)
sway_pid=""
trap '[ -n "$sway_pid" ] && kill "$sway_pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$tmp"' EXIT
chmod 755 "$tmp"
runtime="$tmp/runtime"
mkdir -m 700 "$runtime"
cat >"$tmp/config" <<'EOF'
output HEADLESS-1 resolution 1280x1024
xwayland disable
# A window activated with a token takes the focus (by default it would only be marked urgent).
focus_on_window_activation focus
EOF
chmod 644 "$tmp/config"

as_user=()
if [ "$(id -u)" -eq 0 ]; then
  chown nobody:nogroup "$runtime"
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
fi
"${as_user[@]}" env -i PATH=/usr/bin:/bin HOME="$runtime" XDG_RUNTIME_DIR="$runtime" \
  WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
  sway --config "$tmp/config" >"$tmp/sway.log" 2>&1 &
sway_pid=$!

socket=""
for _ in $(seq 100); do
  socket=$(find "$runtime" -maxdepth 1 -type s -name 'wayland-*' | head -n1)
  ipc=$(find "$runtime" -maxdepth 1 -type s -name 'sway-ipc.*' | head -n1)
  [ -n "$socket" ] && [ -n "$ipc" ] && break
  kill -0 "$sway_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$socket" ] || [ -z "$ipc" ]; then
  echo "with-sway.sh: sway did not start:" >&2
  cat "$tmp/sway.log" >&2
  exit 1
fi

unset DISPLAY
export WAYLAND_DISPLAY="$socket" SWAYSOCK="$ipc"
set +e
"$@"
status=$?
set -e
[ "$status" -eq 0 ] || { echo "== sway's log" >&2; tail -n 40 "$tmp/sway.log" >&2; }
exit "$status"
