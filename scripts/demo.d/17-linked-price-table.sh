#!/usr/bin/env bash
# A price table linked cell by cell to records, updated from the example snapshot, written
# out as host tagged text with its cell links, read back into a second frame with the same
# links on the same cells, and written out again the same.
. "$(dirname "$0")/lib.sh" "$@"
cp "$root"/examples/catalog/Catalog.dd "$root"/examples/catalog/products.tsv "$work"/
idhost "$root/examples/idhost/linked-price-table.idh"
echo "-- the price table as host tagged text (Mac Roman):"
show_macroman table.txt
echo
expect_same table.txt again.txt "the same tagged text, cell links and all, after reading it back" \
  "the tagged text changed through reading it back"
