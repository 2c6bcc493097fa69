# What every step of the main job shares. A step starts with
#
#   . "$(dirname "$0")/lib.sh" "$@"
#
# and then runs in $work, a scratch folder of its own (under $TMPDIR) that goes when the
# step ends; $root is the checkout and $build the build folder (absolute). A step that
# starts a peer program names what stops it with `on_exit 'kill $pid'`.
# Each step has its expected listing beside it (NN-name.expected): the demo tests run the
# step and compare what it prints with the listing (scripts/demo-check).
set -euo pipefail
root=$(pwd)
build=$1
case "$build" in /*) ;; *) build="$root/$build" ;; esac
work=$(mktemp -d)
demo_exit_hooks=()
on_exit() { demo_exit_hooks+=("$1"); }
demo_end() {
  local hook
  for hook in "${demo_exit_hooks[@]}"; do eval "$hook" || true; done
  rm -rf "$work"
}
trap demo_end EXIT
cd "$work"

# The programs of the build.
idhost() { "$build/apps/idhost/idhost" "$@"; }
xphost() { "$build/apps/xphost/xphost" "$@"; }
tbxsnap() { "$build/engine/tbxsnap" "$@"; }
tbxsource() { "$build/engine/tbxsource" "$@"; }
filemaker() { "$build/platform/filemaker/filemaker" "$@"; }

# A Mac Roman text file, printed in UTF-8 with its returns as line ends.
show_macroman() { iconv -f MACINTOSH -t UTF-8 "$1" | tr '\r' '\n'; }

# Says "-- SAME" when the two files are the same byte for byte; otherwise says "-- CHANGED"
# on stderr and ends the step with a failure: expect_same FILE1 FILE2 SAME CHANGED.
expect_same() {
  if cmp -s "$1" "$2"; then
    echo "-- $3"
  else
    echo "-- $4" >&2
    exit 1
  fi
}

# The SQLite ODBC driver's library; the step ends when it is not installed.
sqlite_odbc_driver() {
  local d
  for d in /usr/lib/x86_64-linux-gnu/odbc /usr/lib/aarch64-linux-gnu/odbc /usr/lib/odbc; do
    [ -e "$d/libsqlite3odbc.so" ] && { echo "$d/libsqlite3odbc.so"; return; }
  done
  echo "the SQLite ODBC driver is missing: run scripts/install-deps" >&2
  exit 1
}

# Serves the FileMaker substitute's databases of a folder as 'FMP5' until the step ends;
# back once it answers (or after five seconds). Its output goes to $work/fm.out.
serve_filemaker() {
  "$build/platform/filemaker/filemaker" serve --folder "$1" --signature FMP5 > "$work/fm.out" &
  demo_fm_pid=$!
  on_exit 'kill $demo_fm_pid 2>/dev/null; wait $demo_fm_pid 2>/dev/null'
  local _
  for _ in $(seq 50); do grep -q ready "$work/fm.out" 2>/dev/null && break; sleep 0.1; done
}
