#!/usr/bin/env bash
# Links on text in the host program: a price line linked run by run to records, written out
# as host tagged text, read back into a second frame with the same links, and written out
# again the same.
. "$(dirname "$0")/lib.sh" "$@"
idhost "$root/examples/idhost/linked-prices.idh"
echo "-- the linked price line as host tagged text (Mac Roman):"
show_macroman prices.txt
echo
expect_same prices.txt again.txt "the same tagged text, links and all, after reading it back" \
  "the tagged text changed through reading it back"
