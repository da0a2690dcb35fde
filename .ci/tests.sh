#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The README's second command (install, build everything, run every test in
# parallel), as a new user runs it.
set -euo pipefail
cd "$(dirname "$0")/.."

mkdir -p build
tools/install-deps.sh --test && cmake -S . -B build -G Ninja -DKELVARO_WERROR=ON && cmake --build build && ctest --test-dir build --output-on-failure --parallel "$(nproc)" 2>&1 | tee build/ctest.log

# A run that found no test has passed nothing.
grep -Eq '^100% tests passed, 0 tests failed out of [1-9][0-9]*' build/ctest.log
