#!/usr/bin/env bash
# A catalog page in the InDesign host program: a picture frame fitted to its picture, a
# price table flowing over two text frames, an anchored picture and a text wrap; the
# document is saved, and a second run of the host reopens it and lists the same content.
. "$(dirname "$0")/lib.sh" "$@"
cp -R "$root/examples/images" images
idhost "$root/examples/idhost/catalog-page.idh" | tee made.txt
echo "-- reopened:"
idhost "$root/examples/idhost/catalog-page-reopen.idh" | tee reopened.txt
grep -v "^frame " made.txt | cmp -s - reopened.txt && echo "-- the reopened document shows the same content"
