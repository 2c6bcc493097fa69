#!/usr/bin/env bash
# The tagged-text plug-in makes a catalog page from a tag file: boxes, a picture beside the
# tag file, a group and linked prices, listed, then undone in one step.
. "$(dirname "$0")/lib.sh" "$@"
cp "$root/examples/tagged/catalog-page.sgl" .
mkdir pics
cp "$root/examples/images/product-120x80.png" pics/
idhost "$root/examples/idhost/sigilo-page.idh"
