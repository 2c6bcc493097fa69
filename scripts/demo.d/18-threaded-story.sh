#!/usr/bin/env bash
# The text-thread plug-in in the host program: a threaded story that overflows gets new pages
# with the master's thread frame linked in, and the document keeps them through a save.
. "$(dirname "$0")/lib.sh" "$@"
cp "$root/examples/tagged/long-story.txt" .
idhost "$root/examples/idhost/threaded-story.idh"
