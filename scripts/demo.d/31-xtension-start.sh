#!/usr/bin/env bash
# The QuarkXPress host program starting the XTension: Tabulux.xnt is loaded from the
# XTensions folder, set up, given idle time and deactivated; its settings land in its own
# preferences file, here in the step's own home folder.
. "$(dirname "$0")/lib.sh" "$@"
HOME="$work" xphost --xtensions "$build/xtensions" "$root/examples/xphost/xtension-start.xph"
prefs="$work/Library/Preferences/Tabulux.prf"
[ -f "$prefs" ] && echo "settings written: Library/Preferences/Tabulux.prf ($(wc -c < "$prefs") bytes)"
