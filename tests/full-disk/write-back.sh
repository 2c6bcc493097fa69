#!/usr/bin/env bash
# A data snapshot written back on a disk that has no room left for it, as a user meets it:
# a small tmpfs in a mount namespace of this script's own (gone when it ends), filled but
# for a few pages. For each room left, from none up: an edit that is refused says so; an
# edit accepted into the index whose write-back finds no room leaves the snapshot as it was,
# says so and fails the command; no file is left half written; and once there is room again,
# the next session that asks for write-back writes the edit into the text. The same through
# the catalog plug-in's extract in the InDesign host program (where the next session is an
# update, which only reads) and the XTension walk's extract in the QuarkXPress host program.
# Skipped (77) where this user may not make a mount namespace.
set -euo pipefail
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
if [ "${OZ_FULL_DISK_NS:-}" != 1 ]; then
  unshare -m --propagation private true 2> /dev/null || { echo "no mount namespace for this user"; exit 77; }
  OZ_FULL_DISK_NS=1 exec unshare -m --propagation private "$0" "$@"
fi
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
disk=$(mktemp -d)
session=$(mktemp -d)  # the host program's session, on a disk with room
trap 'cd /; umount "$disk" 2> /dev/null || true; rmdir "$disk"; rm -rf "$session"' EXIT
mount -t tmpfs -o size=512k tmpfs "$disk" 2> /dev/null || { echo "no tmpfs here"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }
field() { tr '\r' '\n' < "$1" | awk -F'\t' -v k="$2" '$1 == k { print $3 }'; }
fill() {  # leaves $1 KiB of room
  local avail
  avail=$(df -k --output=avail "$disk" | tail -1)
  if [ "$avail" -gt "$1" ]; then fallocate -l $(((avail - $1) * 1024)) "$disk/fill"; fi
}
tbxsnap() { "$build/engine/tbxsnap" Catalog.dd products.tsv "$@"; }
fresh() {
  rm -rf "${disk:?}"/*
  mkdir "$disk/w"
  cp "$root"/examples/catalog/Catalog.dd "$root"/examples/catalog/products.tsv "$disk/w/"
  cd "$disk/w"
}

# tbxsnap --set: the index takes the edit, the close writes the text back.
failed_writes=0
for room in 0 4 8 12 16 20 24 32 48 64; do
  fresh
  tbxsnap --set A100 Price 1.00 > /dev/null
  cp products.tsv before.tsv
  fill "$room"
  status=0
  out=$(tbxsnap --set E510 Price 7.77 2>&1) || status=$?
  rm -f ../fill
  what="tbxsnap, ${room} KiB of room"
  if [ "$status" = 0 ]; then
    [ "$(field products.tsv E510)" = 7.77 ] || fail "$what: success, and the text has $(field products.tsv E510): $out"
    continue
  fi
  cmp -s products.tsv before.tsv || fail "$what: failed ($out), and the text changed"
  case "$out" in
    *"Price = 7.77: done"*)
      want=7.77
      failed_writes=$((failed_writes + 1))
      case "$out" in *"could not be written"*"it is unchanged"*) ;; *) fail "$what: the log does not say why: $out" ;; esac
      [ "$(tbxsnap E510 | grep -o 'Price="[^"]*"')" = 'Price="7.77"' ] || fail "$what: the index lost the edit"
      [ "$(field products.tsv E510)" = 9.80 ] || fail "$what: a reading session without write-back wrote"
      ;;
    *"Price = 7.77: result"*) want=9.80 ;;
    *) fail "$what: $out" ;;
  esac
  # The next writing session writes it, even one that changes nothing itself (a key with no
  # record, and no --create).
  tbxsnap --set NONE Price 0 > /dev/null 2>&1 || true
  [ "$(field products.tsv E510)" = "$want" ] || fail "$what: with room again the text has $(field products.tsv E510), not $want"
  ls | grep -q -e '\.new' -e '\.j$' -e '\.bak$' && fail "$what: left $(ls | tr '\n' ' ')"
  tbxsnap --check > /dev/null || fail "$what: the index is not sound: $(tbxsnap --check)"
done
[ "$failed_writes" -gt 0 ] || fail "tbxsnap: no room left made an accepted edit fail its write-back"
echo "tbxsnap: $failed_writes write-back(s) without room failed and said so; every edit reached the text"

# extract in a host program, for each room left: `make` makes the linked document on a
# roomy disk, `edit` edits a linked name and extracts it, `again` (or nothing) is a later
# session that only reads. The record KEY's name must be NAME when the extract succeeds,
# and the snapshot unchanged when it fails.
extracts_without_room() {
  local host=$1 key=$2 want=$3 make=$4 edit=$5 again=${6:-} room status out what name failed=0
  for room in 0 4 8 12 16 20 24 32 48 64; do
    fresh
    rm -f "$session/s"
    $make > /dev/null
    cp products.tsv before.tsv
    fill "$room"
    status=0
    out=$($edit 2>&1) || status=$?
    rm -f ../fill
    what="$host extract, ${room} KiB of room"
    name=$(tr '\r' '\n' < products.tsv | awk -F'\t' -v k="$key" '$1 == k { print $2 }')
    if [ "$status" = 0 ]; then
      [ "$name" = "$want" ] || fail "$what: success, and the text has \"$name\": $out"
      continue
    fi
    cmp -s products.tsv before.tsv || fail "$what: failed ($out), and the text changed"
    case "$out" in
      *"extract: the data snapshot products.tsv was not written back"*)
        failed=$((failed + 1))
        if [ -n "$again" ]; then
          # The edit waits in the index: the next session, which only reads, writes it back.
          $again > /dev/null
          name=$(tr '\r' '\n' < products.tsv | awk -F'\t' -v k="$key" '$1 == k { print $2 }')
          [ "$name" = "$want" ] || fail "$what: the next session left \"$name\" in the text"
        fi
        ;;
    esac
    ls | grep -q -e '\.new' -e '\.j$' && fail "$what: left $(ls | tr '\n' ' ')"
  done
  [ "$failed" -gt 0 ] || fail "$host: no room left made no extract fail its write-back"
  echo "$host: $failed extract(s) without room for the write-back failed and said so${again:+; the next session wrote the edit}"
}

# The InDesign host program, through the catalog plug-in.
idhost() { "$build/apps/idhost/idhost" --session "$session/s" "$@"; }
id_make() { idhost "$root/examples/idhost/catalog-update.idh"; }
id_edit() {
  idhost -e "open spring.idsub" -e "update snapshot Catalog.dd products.tsv" -e 'text 33 ", 12 pieces"' \
    -e "extract snapshot Catalog.dd products.tsv"
}
id_again() { idhost -e "open spring.idsub" -e "update snapshot Catalog.dd products.tsv"; }
extracts_without_room idhost D400 "Drill bit set, 12 pieces" id_make id_edit id_again

# The QuarkXPress host program, through the XTension's walk (whose updates ask for no
# write-back).
xphost() { "$build/apps/xphost/xphost" "$@"; }
xp_make() { xphost "$root/examples/xphost/catalog-update.xph"; }
xp_edit() {
  xphost -e "open catalog-update.qxd" -e "update Catalog.dd products.tsv" -e 'edit 2 "Bolt M8" "Bolt M8, zinc plated"' \
    -e "extract Catalog.dd products.tsv"
}
extracts_without_room xphost B220 "Bolt M8, zinc plated" xp_make xp_edit
