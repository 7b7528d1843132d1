#!/usr/bin/env bash
# Brings the catalogues up to the sources' texts: new texts come in untranslated, texts no
# longer in the sources go. tests/catalogue checks that none is left untranslated.
set -euo pipefail
cd "$(dirname "$0")"
pot=$(mktemp --suffix=.pot)
trap 'rm -f "$pot"' EXIT
./xgettext.sh "$pot"
for po in *.po; do
  msgmerge --quiet --update --backup=none --no-fuzzy-matching --add-location=file --no-wrap "$po" "$pot"
  msgattrib --no-obsolete --no-wrap -o "$po" "$po"
done
