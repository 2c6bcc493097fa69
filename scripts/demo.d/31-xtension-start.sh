#!/usr/bin/env bash
# The QuarkXPress host program starting the XTension: Tabulux.xnt is loaded from the
# XTensions folder, set up, given idle time and deactivated; its settings land in its own
# preferences file, here in the step's own home folder.
set -euo pipefail
root=$(pwd)
build=$1
case "$build" in /*) ;; *) build="$root/$build" ;; esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
HOME="$work" "$build/apps/xphost/xphost" --xtensions "$build/xtensions" "$root/examples/xphost/xtension-start.xph"
prefs="$work/Library/Preferences/Tabulux.prf"
[ -f "$prefs" ] && echo "settings written: Library/Preferences/Tabulux.prf ($(wc -c < "$prefs") bytes)"
