#!/usr/bin/env bash
# The QuarkXPress host program on its own: makes a catalog page with a linked box, a placed
# picture and a missing one, saves it, reopens it and lists it.
. "$(dirname "$0")/lib.sh" "$@"
cp "$root/examples/xphost/lamp.gif" .
xphost "$root/examples/xphost/catalog-page.xph"
