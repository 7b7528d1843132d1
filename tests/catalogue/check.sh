#!/usr/bin/env bash
# Every text marked in the sources has an English translation in po/en.po, and en.po holds
# no text the sources no longer show. Fails with the texts concerned.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$root/po/xgettext.sh" "$work/orda-viza.pot"
status=0
for po in "$root"/po/*.po; do
  name=$(basename "$po")
  # Untranslated and fuzzy entries count as missing.
  if ! msgcmp "$po" "$work/orda-viza.pot" 2>"$work/missing"; then
    echo "$name: texts without a translation:"; cat "$work/missing"; status=1
  fi
  if ! msgcmp --use-untranslated "$work/orda-viza.pot" "$po" 2>"$work/stale"; then
    echo "$name: entries no longer in the sources (po/update.sh removes them):"
    cat "$work/stale"; status=1
  fi
  msgfmt --check -o /dev/null "$po" || status=1
done
[ $status -eq 0 ] && echo "catalogues complete"
exit $status
