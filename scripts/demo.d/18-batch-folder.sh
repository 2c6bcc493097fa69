#!/usr/bin/env bash
# The batch folder: control files dropped into Tabulon/Batch in the host's application
# folder are taken one a second while the host idles: each updates the front document
# from the snapshot it names and is deleted; other files stay. The first run remembers the
# example descriptor in a session file; the second starts with it, makes a document with
# two linked frames and idles.
. "$(dirname "$0")/lib.sh" "$@"
cp "$root/examples/catalog/Catalog.dd" "$root/examples/catalog/products.tsv" .
mkdir -p App/Tabulon/Batch
snapshot="Macintosh HD$(pwd | tr / :):products.tsv"
printf 'update prices\r%s\r' "$snapshot" > App/Tabulon/Batch/prices.tbc
printf 'update again\n%s\n' "$snapshot" > App/Tabulon/Batch/AGAIN.TBC
echo "not a control file" > App/Tabulon/Batch/readme.txt
idhost --session catalog.idss -e "descriptor $(pwd) Catalog.dd"
echo "-- the batch folder before:"
ls App/Tabulon/Batch
# Each control file ends a batch session whose summary is answered.
idhost --app-folder App --session catalog.idss -e "new pages=1 name=Catalog" \
  -e "frame 1 36 36 300 60 text" -e "text last ?" -e "tag last Catalog.dd A100 Name" \
  -e "frame 1 36 72 300 96 text" -e "text last ?" -e "tag last Catalog.dd D400 Price" \
  -e "idle 1" -e "story last" -e "idle 1"
echo "-- the batch folder after two seconds of idle time:"
ls App/Tabulon/Batch
