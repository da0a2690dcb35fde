#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The README's second command (install, build everything, run every test in
# parallel), as a new user runs it on a fresh clone. The clone lies in a
# folder that only its owner may enter, as a clone in root's home or in a
# mktemp -d folder does: no test may need other users to reach the tree.
#
# Usage: .ci/tests.sh [CLONE_DIR]
#   CLONE_DIR, a new path inside a folder of mode 0700, keeps the clone and
#   its build for later steps; without it the clone goes in a new mktemp -d
#   folder that is removed afterwards.
# The clone holds the checkout's HEAD commit: changes not committed are not
# tested.
set -euo pipefail
cd "$(dirname "$0")/.."
checkout=$(pwd)

if [ $# -ge 1 ]; then
    clone=$1
else
    parent=$(mktemp -d)
    trap 'rm -rf "$parent"' EXIT
    clone=$parent/kelvaro
fi
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
    echo "tests: the checkout has changes that are not committed; the clone tests HEAD" >&2
fi
git clone --quiet --no-checkout "$checkout" "$clone"
git -C "$clone" fetch --quiet "$checkout" HEAD
git -C "$clone" checkout --quiet --detach FETCH_HEAD
echo "tests: $(git -C "$clone" rev-parse --short HEAD) cloned into $clone (folder $(stat -c %a "$(dirname "$clone")"))"
cd "$clone"

mkdir -p build
tools/install-deps.sh --test && cmake -S . -B build -G Ninja -DKELVARO_WERROR=ON && cmake --build build && ctest --test-dir build --output-on-failure --parallel "$(nproc)" 2>&1 | tee build/ctest.log

# A run that found no test has passed nothing.
grep -Eq '^100% tests passed, 0 tests failed out of [1-9][0-9]*' build/ctest.log
