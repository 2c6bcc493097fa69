#!/usr/bin/env bash
# The XTension's tag writer in the QuarkXPress host: the example page's story is written as
# tag text (the story alone, and the document's boxes) in the four encodings, and each file
# is read back into a new document, whose story lists the same as the first.
. "$(dirname "$0")/lib.sh" "$@"
cp "$root/examples/tagged/xtension-page.xtg" .
xphost "$root/examples/xphost/export-tags.xph" | tee first.txt
sed -n '/^story of box/,$p' first.txt > listing.txt
echo "the story as tag text:"
tr '\r' '\n' < story-utf8.xtg
echo
for what in story boxes; do
  for enc in utf8 macroman winlatin utf16; do
    printf 'new autotext=yes\nimport-tags %s-%s.xtg\nruns\n' "$what" "$enc" > back.xph
    xphost back.xph | sed -n '/^story of box/,$p' > back.txt
    if cmp -s listing.txt back.txt; then
      echo "$what-$enc.xtg ($(wc -c < "$what-$enc.xtg") bytes) read back: the same listing"
    else
      echo "$what-$enc.xtg read back: the listing differs"
      diff listing.txt back.txt || true
    fi
  done
done
