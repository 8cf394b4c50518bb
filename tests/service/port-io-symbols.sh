#!/usr/bin/env bash
# port-io-symbols.sh UPLOADER HELPER: the uploader imports none of the port primitives; the helper
# (on x86, where it has them) does, which shows that the check can see them, and loads no Qt.
# Fails closed: each symbol and library list is read whole before it is searched, so that a tool
# that is missing or fails is a failure, never an empty list that passes.
set -euo pipefail
uploader=$1
helper=$2
for tool in nm readelf; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is missing (Debian's binutils): the port I/O check cannot run" >&2
    exit 1
  fi
done
# imports FILE: the symbols that FILE imports; the check fails where nm cannot read them.
imports() {
  local symbols
  if ! symbols=$(nm -D --undefined-only "$1"); then
    echo "nm could not read the imports of $1" >&2
    exit 1
  fi
  if [ -z "$symbols" ]; then
    echo "nm lists no imports for $1: the check cannot be trusted" >&2
    exit 1
  fi
  printf '%s\n' "$symbols"
}
uploaderImports=$(imports "$uploader")
helperImports=$(imports "$helper")
primitives='ioperm|iopl|inb|inb_p|outb|outb_p|inw|outw|inl|outl'
if grep -wE "$primitives" <<<"$uploaderImports"; then
  echo "pallix-uploader imports port I/O; only pallix-port may" >&2
  exit 1
fi
case $(uname -m) in
  x86_64 | i?86)
    if ! grep -qw ioperm <<<"$helperImports"; then
      echo "pallix-port does not import ioperm: the check above cannot be trusted" >&2
      exit 1
    fi
    ;;
esac
if ! needed=$(readelf -d "$helper"); then
  echo "readelf could not read the libraries that $helper loads" >&2
  exit 1
fi
needed=$(grep NEEDED <<<"$needed" || true)
if [ -z "$needed" ]; then
  echo "readelf lists no library that $helper loads: the check cannot be trusted" >&2
  exit 1
fi
if grep -i 'qt' <<<"$needed"; then
  echo "pallix-port loads Qt" >&2
  exit 1
fi
echo "pallix-uploader imports no port I/O; pallix-port loads no Qt"
