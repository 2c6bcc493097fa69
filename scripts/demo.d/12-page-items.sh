#!/usr/bin/env bash
# Page items in the InDesign host program: frames and groups are made, moved, resized,
# turned, copied and labelled, listed with their geometry and saved; a second run reopens
# the document and lists the same.
set -euo pipefail
root=$(pwd)
build=$1
case "$build" in /*) ;; *) build="$root/$build" ;; esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$build/apps/idhost/idhost" "$root/examples/idhost/page-items.idh" | tee made.txt
echo "-- reopened:"
"$build/apps/idhost/idhost" "$root/examples/idhost/page-items-reopen.idh" | tee reopened.txt
cmp -s made.txt reopened.txt && echo "-- the reopened document lists the same"
