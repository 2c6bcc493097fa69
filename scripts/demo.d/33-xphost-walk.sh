#!/usr/bin/env bash
# The XTension's walks in the QuarkXPress host: a catalog page whose boxes and runs of text
# are linked to records is updated from the example snapshot; the prices change in the
# data and the page is updated again; two names edited on the page are written back to
# the data. Then the same page over an ODBC database (iODBC and the SQLite ODBC driver)
# with a descriptor of the same name. Works on a copy of examples/catalog.
. "$(dirname "$0")/lib.sh" "$@"
# The driver manager is unloaded at exit with what it and the drivers keep still held, past
# where the leak checker could name them: a sanitized build checks no leaks here.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
cp "$root"/examples/catalog/Catalog.dd "$root"/examples/catalog/products.tsv .
echo "-- update from the snapshot"
xphost "$root/examples/xphost/catalog-update.xph"
echo "-- the prices change in the data"
tbxsnap Catalog.dd products.tsv --set B220 Price 0.40
tbxsnap Catalog.dd products.tsv --set C310 Price 1234.5
echo "-- update again, edit two names, write them back"
xphost "$root/examples/xphost/catalog-extract.xph"
tbxsnap Catalog.dd products.tsv B220 C310

driver=$(sqlite_odbc_driver)
echo "-- the same page over ODBC"
mkdir odbc
sqlite3 odbc/items.db "create table Items (Code text primary key, Name text, Price text, Sizes text);
  insert into Items values ('A100', 'Anvil, cast', '99.00', ''), ('B220', 'Bolt M6', '0.25', 'M6;M12'),
  ('C310', 'Crank arm', '21.75', '');"
printf '\tCode[KQ&"DRIVER=%s;Database=%s/odbc/items.db"]\tName[D"Items"]\tPrice[D"Items"]\tSizes[D"Items"R";"]\r' \
  "$driver" "$work" > odbc/Catalog.dd
xphost -e "open catalog-update.qxd" -e "update odbc/Catalog.dd odbc" -e "show 1" -e "show 2" -e "show 3" \
  -e 'edit 1 "Anvil, cast" "Anvil, cast iron"' -e 'edit 3 "Crank arm" "Crank arm, long"' \
  -e "extract odbc/Catalog.dd odbc"
echo "items.db now:"
sqlite3 -separator ' | ' odbc/items.db "select * from Items" | sed 's/^/  /'
