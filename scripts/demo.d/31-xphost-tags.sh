#!/usr/bin/env bash
# The XTension's tag reader in the QuarkXPress host: a tag file read into a text box's story
# and listed by paragraphs and runs, before and after saving and reopening the document.
set -euo pipefail
root=$(pwd)
build=$1
case "$build" in /*) ;; *) build="$root/$build" ;; esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$root/examples/tagged/xtension-page.xtg" .
"$build/apps/xphost/xphost" "$root/examples/xphost/import-tags.xph"
