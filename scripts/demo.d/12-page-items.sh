#!/usr/bin/env bash
# Page items in the InDesign host program: frames and groups are made, moved, resized,
# turned, copied and labelled, listed with their geometry and saved; a second run reopens
# the document and lists the same.
. "$(dirname "$0")/lib.sh" "$@"
idhost "$root/examples/idhost/page-items.idh" | tee made.txt
echo "-- reopened:"
idhost "$root/examples/idhost/page-items-reopen.idh" | tee reopened.txt
cmp -s made.txt reopened.txt && echo "-- the reopened document lists the same"
