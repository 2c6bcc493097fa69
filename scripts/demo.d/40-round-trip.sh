#!/usr/bin/env bash
# The round trip of a catalog: a two-page document linked to records of the example
# snapshot is updated from it; the snapshot's prices change and a second update shows them;
# two texts are edited in the document and an update of the data writes them back, which
# reopening the snapshot shows. Then the same document against an ODBC database (iODBC and
# the SQLite ODBC driver) and against FileMaker (the substitute, started here as 'FMP5').
. "$(dirname "$0")/lib.sh" "$@"
# The driver manager is unloaded at exit with what it and the drivers keep still held, past
# where the leak checker could name them: a sanitized build checks no leaks here.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
cp "$root"/examples/catalog/Catalog.dd "$root"/examples/catalog/products.tsv "$work"/
host() { idhost --session "$work/session" "$@"; }
snap() { tbxsnap "$work/Catalog.dd" "$work/products.tsv" "$@"; }

echo "-- snapshot products.tsv"
host "$root/examples/idhost/catalog-update.idh"
snap --set D400 Price 26.50
snap --set B220 Price 0.40
host "$root/examples/idhost/catalog-update-edit.idh"
snap D400 B220

driver=$(sqlite_odbc_driver)
echo "-- ODBC: SQLite database shop.db through iODBC"
mkdir "$work/odbc"
sqlite3 "$work/shop.db" "create table Products (Code text primary key, Name text, Price text);
  insert into Products values ('D400', 'Drill, cordless', '89.00'), ('B220', 'Bolt M6', '0.25');"
printf '\tCode[K&"DRIVER=%s;Database=%s/shop.db"]\tName[D"Products"]\tPrice[D"Products"]\r' \
  "$driver" "$work" > "$work/odbc/Catalog.dd"
host -e "open spring.idsub" -e "update odbc odbc/Catalog.dd" -e "story 33" -e "story 37" \
     -e "text 41 \", bright\"" -e "extract odbc odbc/Catalog.dd" -e "save"
echo "shop.db now:"
sqlite3 -separator ' | ' "$work/shop.db" "select * from Products order by Code" | sed 's/^/  /'

echo "-- FileMaker: database Products in the FileMaker substitute"
mkdir "$work/fm" "$work/fmdd" "$work/run"
export OZ_AE_RUN_DIR="$work/run"
filemaker create "$work/fm" Products Code Name Price
filemaker add "$work/fm" Products Code=D400 Name="Drill press" Price=310.00
filemaker add "$work/fm" Products Code=B220 Name="Bolt M10" Price=0.55
serve_filemaker "$work/fm"
printf '\tCode[K]\tName[D"Products"]\tPrice[D"Products"]\r' > "$work/fmdd/Catalog.dd"
host -e "open spring.idsub" -e "update filemaker fmdd/Catalog.dd" -e "story 33" -e "story 45" \
     -e "text 33 \", bench\"" -e "extract filemaker fmdd/Catalog.dd" -e "save"
echo "Products now:"
filemaker show "$work/fm" Products | sed 's/^/  /'
