#!/usr/bin/env bash
# The catalog plug-in in the host program: frames linked to records, the document saved,
# then reopened by a second run of the host, where a link is cleared, the clearing undone
# and redone. The session's catalog preferences go to a session file between the runs.
. "$(dirname "$0")/lib.sh" "$@"
idhost --session session.idsub "$root/examples/idhost/linked-frames.idh"
echo "-- reopened by a new run of the host"
idhost --session session.idsub "$root/examples/idhost/linked-frames-reopen.idh"
