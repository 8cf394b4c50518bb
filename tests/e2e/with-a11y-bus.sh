#!/usr/bin/env bash
# Runs a command as on a desktop with a screen reader: a session bus of its own
# (dbus-run-session), an X server of its own (with-xvfb.sh), and the accessibility bus with its
# registry (Debian's at-spi2-core). Programs find the accessibility bus through org.a11y.Bus on
# the session bus, as on a desktop: AT_SPI_BUS_ADDRESS is not set.
set -euo pipefail
here=$(dirname "$(readlink -f "$0")")
case "${PALLIX_A11Y_STAGE:-}" in
  "") PALLIX_A11Y_STAGE=session exec dbus-run-session -- "$0" "$@" ;;
  session) PALLIX_A11Y_STAGE=display exec "$here/with-xvfb.sh" "$0" "$@" ;;
esac
unset PALLIX_A11Y_STAGE AT_SPI_BUS_ADDRESS
libexec=/usr/libexec
for tool in at-spi-bus-launcher at-spi2-registryd; do
  [ -x "$libexec/$tool" ] || { echo "$libexec/$tool is missing: install at-spi2-core (scripts/setup)."; exit 1; }
done
launcher="" registry=""
trap 'kill $registry $launcher 2>/dev/null || true' EXIT
"$libexec/at-spi-bus-launcher" --launch-immediately &
launcher=$!
# The registry joins the accessibility bus once the launcher answers for it.
for _ in $(seq 100); do
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
    >/dev/null 2>&1 && break
  sleep 0.1
done
"$libexec/at-spi2-registryd" &
registry=$!
"$@"
