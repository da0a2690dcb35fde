#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The libFuzzer targets of fuzz/, built with clang in a folder of their own
# and run for 30 s each from a scratch copy of their seed corpus (the
# committed seeds stay as they are). A finding fails the step and leaves its
# input in the log, in base64.
set -euo pipefail
cd "$(dirname "$0")/.."
export DEBIAN_FRONTEND=noninteractive

# What the normal build needs, then clang and libFuzzer's runtime.
tools/install-deps.sh
missing=()
for p in clang-14 libclang-rt-14-dev; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    apt-get update
    apt-get install -y --no-install-recommends --no-remove "${missing[@]}"
fi

build=build-fuzz
CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -G Ninja -DKELVARO_FUZZ=ON -DKELVARO_TESTS=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --target kelvaro_fuzzers

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=()
for seeds in fuzz/corpus/*/; do
    name=$(basename "$seeds")
    work=$scratch/$name
    mkdir -p "$work/corpus" "$work/findings"
    cp -R "$seeds". "$work/corpus/"
    options=(-seed=1 -max_total_time=30 -timeout=20 -artifact_prefix="$work/findings/")
    # Qt's settings cache makes every run of the store look like a leak to
    # look for, which costs more than the run itself.
    [ "$name" = fuzz_settings_store ] && options+=(-detect_leaks=0)
    echo "== $name"
    if "$build/fuzz/$name" "${options[@]}" "$work/corpus" >"$work/log" 2>&1; then
        tail -n 1 "$work/log"
        continue
    fi
    failed+=("$name")
    tail -n 80 "$work/log"
    for input in "$work"/findings/*; do
        [ -f "$input" ] || continue
        echo "finding of $name, $(basename "$input"), in base64 (reproduce: base64 -d > x && $build/fuzz/$name x):"
        base64 -w 0 "$input"
        echo
    done
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz: findings in ${failed[*]}"
    exit 1
fi
echo "fuzz: $(ls -d fuzz/corpus/*/ | wc -l) targets, 30 s each, no finding"
