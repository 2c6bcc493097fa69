#!/usr/bin/env bash
# The tagged-text plug-in's export: a tag file imported into a story and exported in the
# four encodings; each export imported into a new document lists the same story, runs and
# styles as the story it came from. Then frames and groups exported as box and group tags.
. "$(dirname "$0")/lib.sh" "$@"
cp "$root/examples/tagged/spring-collection.sgl" .
idhost "$root/examples/idhost/sigilo-export.idh" | tee original.txt
echo "-- the UTF-8 export"
tr '\r' '\n' < spring-utf8.sgl
# What a listing shows after its import line: the story and the styles.
listing() { sed -n '/^story of item/,$p' "$1" | grep -av '^exported'; }
for encoding in macroman windows utf8 utf16; do
  printf 'new pages=1 name="Reimported"\nimport-sigilo spring-%s.sgl primary 2\nstory\nstyles\n' "$encoding" > again.idh
  idhost again.idh > "again-$encoding.txt"
  if diff <(listing original.txt) <(listing "again-$encoding.txt") > /dev/null; then
    echo "-- $encoding: the import of the export lists the same story and styles"
  else
    echo "-- $encoding: the import of the export lists otherwise:"
    diff <(listing original.txt) <(listing "again-$encoding.txt") || true
  fi
done
echo "-- frames and groups"
idhost "$root/examples/idhost/sigilo-export-items.idh"
for f in boxes boxes-lean; do
  echo "-- $f.sgl"
  tr '\r' '\n' < "$f.sgl"
  echo
done
