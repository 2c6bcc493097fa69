#!/usr/bin/env bash
# The catalog engine on a data snapshot: the first opening builds the index beside the
# snapshot, the next one reuses it. The first writable opening builds it once more, since
# writing needs a copy of every record in the index; a field is written there and, on
# closing, into the snapshot text, which is shown at the end; the openings after it reuse
# the index, which passes the integrity check at the end. Works on a copy of examples/catalog.
. "$(dirname "$0")/lib.sh" "$@"
cp "$root"/examples/catalog/Catalog.dd "$root"/examples/catalog/products.tsv "$work"/
snap() { tbxsnap "$work/Catalog.dd" "$work/products.tsv" "$@"; }
snap B220 h840 Z999
snap D400
snap --set C310 Price 19.90
snap --set K950 Name "Key file" --create
snap C310 K950
snap --check
echo "products.tsv now:"
tr '\r' '\n' < "$work/products.tsv" | sed 's/^/  /'
