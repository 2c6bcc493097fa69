#!/usr/bin/env bash
# The tagged-text plug-in in the host program: a Sigilo tag file read into a story with its
# styles and formatting, a message where a tag was not understood, and one undo for it all.
. "$(dirname "$0")/lib.sh" "$@"
cp "$root/examples/tagged/spring-collection.sgl" .
idhost "$root/examples/idhost/sigilo-story.idh"
