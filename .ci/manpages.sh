#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every manual page in doc/man without a warning from mandoc or groff.
set -euo pipefail
cd "$(dirname "$0")/.."

failed=0
for page in doc/man/*.1; do
    # Style hints are shown; warnings and errors fail.
    mandoc -T lint -W style "$page" || true
    mandoc -T lint -W warning "$page" || failed=1
    out=$(groff -k -T utf8 -man -ww -z "$page" 2>&1)
    [ -z "$out" ] || { echo "$out"; failed=1; }
done
[ "$failed" -eq 0 ] && echo "manpages: $(ls doc/man/*.1 | wc -l) pages lint-clean"
