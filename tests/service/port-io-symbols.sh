#!/bin/sh
# port-io-symbols.sh UPLOADER HELPER: the uploader imports none of the port primitives; the helper
# (on x86, where it has them) does, which shows that the check can see them, and loads no Qt.
set -eu
uploader=$1
helper=$2
primitives='ioperm|iopl|inb|inb_p|outb|outb_p|inw|outw|inl|outl'
if nm -D --undefined-only "$uploader" | grep -wE "$primitives"; then
  echo "pallix-uploader imports port I/O; only pallix-port may" >&2
  exit 1
fi
case $(uname -m) in
  x86_64 | i?86)
    if ! nm -D --undefined-only "$helper" | grep -qw ioperm; then
      echo "pallix-port does not import ioperm: the check above cannot be trusted" >&2
      exit 1
    fi
    ;;
esac
if readelf -d "$helper" | grep NEEDED | grep -i 'qt'; then
  echo "pallix-port loads Qt" >&2
  exit 1
fi
echo "pallix-uploader imports no port I/O; pallix-port loads no Qt"
