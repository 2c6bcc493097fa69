#!/usr/bin/env bash
# The QuarkXPress host program on its own: makes a catalog page with a linked box, a placed
# picture and a missing one, saves it, reopens it and lists it.
set -euo pipefail
root=$(pwd)
build=$1
case "$build" in /*) ;; *) build="$root/$build" ;; esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$root/examples/xphost/lamp.gif" .
"$build/apps/xphost/xphost" "$root/examples/xphost/catalog-page.xph"
