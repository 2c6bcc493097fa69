#!/usr/bin/env bash
# The XTension's tag reader in the QuarkXPress host: a tag file read into a text box's story
# and listed by paragraphs and runs, before and after saving and reopening the document.
. "$(dirname "$0")/lib.sh" "$@"
cp "$root/examples/tagged/xtension-page.xtg" .
xphost "$root/examples/xphost/import-tags.xph"
