#!/usr/bin/env bash
# Writes the template of every marked text in the sources to the file named ($1).
set -euo pipefail
cd "$(dirname "$0")/.."
find src -name '*.cpp' -o -name '*.h' | LC_ALL=C sort |
  xgettext --from-code=UTF-8 --language=C++ --sort-by-file --add-location=file --no-wrap \
    --keyword=_ --keyword=N_ --keyword=C_:1c,2 --keyword=NC_:1c,2 --keyword=g_dngettext:2,3 --keyword=anzahl:1,2 \
    --package-name=orda-viza --add-comments=TRANSLATORS: --files-from=- -o "$1"
