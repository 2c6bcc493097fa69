#!/usr/bin/env bash
# The InDesign host program on its own: makes a catalog layout, saves it, reopens it and
# lists its structure. Replaced by the catalog plug-in's run once that exists.
set -euo pipefail
build=$1
root=$(pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$root/$build/apps/idhost/idhost" "$root/examples/idhost/catalog-layout.idh"
