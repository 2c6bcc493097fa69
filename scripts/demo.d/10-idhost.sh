#!/usr/bin/env bash
# The InDesign host program on its own: makes a catalog layout, saves it, reopens it and
# lists its structure. Replaced by the catalog plug-in's run once that exists.
. "$(dirname "$0")/lib.sh" "$@"
idhost "$root/examples/idhost/catalog-layout.idh"
