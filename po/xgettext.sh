#!/usr/bin/env bash
# Writes the template of every marked text in the sources (the program and its agent) to
# the file named ($1).
set -euo pipefail
cd "$(dirname "$0")/.."
common=(--from-code=UTF-8 --sort-by-file --add-location=file --no-wrap --package-name=orda-viza
        --add-comments=TRANSLATORS:)
find src -name '*.cpp' -o -name '*.h' | LC_ALL=C sort |
  xgettext "${common[@]}" --language=C++ \
    --keyword=_ --keyword=N_ --keyword=C_:1c,2 --keyword=NC_:1c,2 \
    --keyword=g_dngettext:2,3 --keyword=anzahl:1,2 --files-from=- -o "$1"
find resources/agent -name '*.py' | LC_ALL=C sort |
  xgettext "${common[@]}" --language=Python --keyword=_ --join-existing --files-from=- -o "$1"
