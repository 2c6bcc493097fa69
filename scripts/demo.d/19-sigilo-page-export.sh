#!/usr/bin/env bash
# The tagged-text plug-in's catalog page exported as tags, imported into a new document,
# listed and exported again: the second export is the first, byte for byte.
. "$(dirname "$0")/lib.sh" "$@"
cp "$root/examples/tagged/catalog-page.sgl" .
mkdir pics
cp "$root/examples/images/product-120x80.png" pics/
idhost "$root/examples/idhost/sigilo-page-export.idh"
echo "-- page.sgl"
tr '\r' '\n' < page.sgl
echo
# The items the import makes in a new document (its page's own frame is not one of them).
printf 'new pages=1 name="Reimported"\nimport-sigilo page.sgl\n' > again.idh
made=$(idhost again.idh | sed -n 's/^  [a-z][a-z ]* \([0-9][0-9]*\) on page .*/\1/p' | tr '\n' ' ')
printf 'new pages=1 name="Reimported"\nimport-sigilo page.sgl\nlinks\nselect %s\nexport-sigilo again.sgl selection macroman 0\n' \
  "$made" > again.idh
echo "-- imported into a new document"
idhost again.idh
if cmp -s page.sgl again.sgl; then
  echo "-- the second export is the same as the first, byte for byte"
else
  echo "-- the second export differs from the first:"
  diff <(tr '\r' '\n' < page.sgl) <(tr '\r' '\n' < again.sgl) || true
fi
