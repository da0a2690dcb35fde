#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every test again in a build of its own with the address (and leak) and
# undefined-behaviour sanitizers; any report fails its test.
set -euo pipefail
cd "$(dirname "$0")/.."

export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1
cmake -S . -B build-sanitize -G Ninja -DKELVARO_WERROR=ON -DKELVARO_SANITIZE=ON
cmake --build build-sanitize
mkdir -p build-sanitize
ctest --test-dir build-sanitize --output-on-failure --parallel "$(nproc)" 2>&1 | tee build-sanitize/ctest.log
grep -Eq '^100% tests passed, 0 tests failed out of [1-9][0-9]*' build-sanitize/ctest.log
