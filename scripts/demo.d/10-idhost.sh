#!/usr/bin/env bash
# The InDesign host program on its own: makes a catalog layout, saves it, reopens it and
# lists its structure. Replaced by the catalog plug-in's run once that exists.
set -euo pipefail
root=$(pwd)
build=$1
case "$build" in /*) ;; *) build="$root/$build" ;; esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$build/apps/idhost/idhost" "$root/examples/idhost/catalog-layout.idh"
