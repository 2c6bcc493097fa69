#!/usr/bin/env bash
# Host tagged text in the host program: a story styled from a tagged-text file, saved,
# reopened and written out again with the same text and formatting.
. "$(dirname "$0")/lib.sh" "$@"
cp "$root/examples/tagged/spring-collection.txt" .
idhost "$root/examples/idhost/tagged-story.idh"
echo "-- the story as written out after reopening (Mac Roman):"
show_macroman after.txt
echo
expect_same before.txt after.txt "the same tagged text before the save and after reopening" \
  "the tagged text changed through the save"
