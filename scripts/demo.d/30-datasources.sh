#!/usr/bin/env bash
# The catalog engine on the online data sources: a field read and written through ODBC
# (the iODBC driver manager and the SQLite ODBC driver, on a database made here), and one
# through FileMaker (the FileMaker substitute, started here as the application 'FMP5' and
# stopped at the end). Everything happens in a scratch folder that goes at the end.
. "$(dirname "$0")/lib.sh" "$@"
# The driver manager is unloaded at exit with what it and the drivers keep still held, past
# where the leak checker could name them: a sanitized build checks no leaks here.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
src() { tbxsource "$@"; }
fm() { filemaker "$@"; }

driver=$(sqlite_odbc_driver)

echo "-- ODBC: SQLite database items.db through iODBC"
sqlite3 "$work/items.db" "create table Items (Code text primary key, Name text, Price text);
  insert into Items values ('A100', 'Desk lamp', '24.50'), ('B220', 'Reading chair', '149.00');"
# Descriptor: key Code; Name and Price in table Items; the connection string (option &).
printf '\tCode[K&"DRIVER=%s;Database=%s/items.db"]\tName[D"Items"]\tPrice[D"Items"]\r' \
  "$driver" "$work" > "$work/Items.dd"
src odbc "$work/Items.dd" A100 Name Price
src odbc "$work/Items.dd" --set A100 Price 26.00
src odbc "$work/Items.dd" --set C310 Name "Side table" --create
src odbc "$work/Items.dd" C310 Name Price
echo "items.db now:"
sqlite3 -separator ' | ' "$work/items.db" "select * from Items" | sed 's/^/  /'

echo "-- FileMaker: database Products in the FileMaker substitute"
mkdir "$work/fm" "$work/run"
export OZ_AE_RUN_DIR="$work/run"
fm create "$work/fm" Products Code Name Price
fm add "$work/fm" Products Code=A100 Name="Desk lamp" Price=24.50
serve_filemaker "$work/fm"
printf '\tCode[K]\tName[D"Products"]\tPrice[D"Products"]\r' > "$work/Products.dd"
src filemaker "$work/Products.dd" A100 Name Price
src filemaker "$work/Products.dd" --set A100 Price 26.00
src filemaker "$work/Products.dd" --set K950 Name "Key file" --create
echo "Products now:"
fm show "$work/fm" Products | sed 's/^/  /'
