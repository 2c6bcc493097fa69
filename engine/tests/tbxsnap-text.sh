#!/usr/bin/env bash
# tbxsnap as a user types it: a descriptor file name, keys and field names in UTF-8 with
# characters beyond ASCII reach the engine as the Mac Roman texts the files hold, and come
# back in UTF-8 (the log's summary too); a key Mac Roman cannot hold is refused, the
# snapshot left as it was, and a write the engine refuses says why. Usage: tbxsnap-text.sh
# TBXSNAP
set -euo pipefail
tbxsnap=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*"; exit 1; }
macroman() { iconv -f UTF-8 -t MACINTOSH; }

printf '\t*Code\tNäme\tPrice[P"Lira"]\r' | macroman > Katalög.dd
printf 'Ä1\tÖl, fein\t5\rB2\tBolt\t6\r' | macroman > data.tsv

out=$("$tbxsnap" Katalög.dd data.tsv Ä1 B2 2>&1) || fail "reading by keys beyond ASCII: $out"
grep -qx '  Ä1: Code="Ä1" Näme="Öl, fein" Price="5"' <<< "$out" || fail "reading by a key beyond ASCII: $out"
grep -qx '  B2: Code="B2" Näme="Bolt" Price="6"' <<< "$out" || fail "a field name beyond ASCII: $out"
# The log names the descriptor (its price style is missing), in UTF-8.
grep -q '^log: .*Katalög\.dd.*"Lira"' <<< "$out" || fail "the log's summary: $out"
iconv -f UTF-8 -t UTF-8 <<< "$out" > /dev/null || fail "output that is no UTF-8: $out"

"$tbxsnap" Katalög.dd data.tsv --set Ü9 Näme "Zange" --create > /dev/null || fail "--set of a new key beyond ASCII"
[ "$(iconv -f MACINTOSH -t UTF-8 < data.tsv | tr '\r' '\n' | grep '^Ü9')" = $'Ü9\tZange\t' ] ||
  fail "the record written: $(iconv -f MACINTOSH -t UTF-8 < data.tsv | tr '\r' '\n')"

cp data.tsv before.tsv
for key in 漢字 "$(printf 'K%.0s' {1..256})"; do
  status=0
  err=$("$tbxsnap" Katalög.dd data.tsv --set "$key" Näme x --create 2>&1 > /dev/null) || status=$?
  [ "$status" = 1 ] || fail "--set of a key Mac Roman cannot hold answered $status"
  grep -q 'the key ".*" cannot be given to the engine' <<< "$err" || fail "the refusal: $err"
  cmp -s before.tsv data.tsv || fail "a refused key changed the snapshot"
done
status=0
"$tbxsnap" Katalög.dd data.tsv 漢字 > /dev/null 2>&1 || status=$?
[ "$status" = 1 ] || fail "reading by a key Mac Roman cannot hold answered $status"

# A write that is refused says why.
for refused in "B2 Größe x|result 3: the descriptor has no field of that name" \
               "Z9 Näme x|result 9: no record has the key (--create makes one)"; do
  read -r key field value <<< "${refused%%|*}"
  status=0
  out=$("$tbxsnap" Katalög.dd data.tsv --set "$key" "$field" "$value" 2>&1) || status=$?
  [ "$status" = 1 ] || fail "--set $key $field answered $status: $out"
  grep -qF "  set $key $field = $value: ${refused#*|}" <<< "$out" || fail "--set $key $field: $out"
done
cmp -s before.tsv data.tsv || fail "a refused write changed the snapshot"

# A value that is no UTF-8 is refused, naming its bytes, not stored as U+FFFD.
status=0
err=$("$tbxsnap" Katalög.dd data.tsv --set B2 Näme $'Caf\xE9' 2>&1 > /dev/null) || status=$?
[ "$status" = 1 ] || fail "--set of a value that is no UTF-8 answered $status: $err"
grep -qF 'the value is not UTF-8 (Caf\xE9)' <<< "$err" || fail "the refusal: $err"
cmp -s before.tsv data.tsv || fail "a value that is no UTF-8 changed the snapshot"
echo "tbxsnap's texts: sound"
