#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The libFuzzer targets of fuzz/, built with clang in a folder of their own
# and run for 30 s each from a scratch copy of their seed corpus (the
# committed seeds stay as they are; the mail text's are the mail tests'
# fixtures). GMime is built from Debian's source package of the installed
# version with the same instrumentation, so the mail fuzzer reaches into
# its parser. A finding fails the step and leaves its input in the log, in
# base64.
set -euo pipefail
cd "$(dirname "$0")/.."
export DEBIAN_FRONTEND=noninteractive

# What the normal build needs, then clang and libFuzzer's runtime.
tools/install-deps.sh
missing=()
for p in clang-14 libclang-rt-14-dev dpkg-dev; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    apt-get update
    apt-get install -y --no-install-recommends --no-remove "${missing[@]}"
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# GMime's source through a private apt configuration in the scratch
# folder: the system's deb sources as deb-src, lists and cache of its own;
# the system's apt state is not touched.
apt_dir=$scratch/apt
mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" \
    "$apt_dir/source"
for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && sed 's/^Types:.*/Types: deb-src/' "$f" >"$apt_dir/sources.list.d/$(basename "$f")"
done
{ sed -n 's/^deb /deb-src /p' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null || true; } \
    >"$apt_dir/sources.list"
apt_options=(-o Dir::Etc::SourceList="$apt_dir/sources.list"
    -o Dir::Etc::SourceParts="$apt_dir/sources.list.d" -o Dir::State::Lists="$apt_dir/lists"
    -o Dir::Cache="$apt_dir/cache" -o APT::Sandbox::User=root)
apt-get "${apt_options[@]}" -qq update
gmime=$(dpkg-query -W -f='${source:Package}=${source:Version}' libgmime-3.0-0)
(cd "$apt_dir/source" && apt-get "${apt_options[@]}" -qq source "$gmime" >/dev/null)
gmime_source=$(find "$apt_dir/source" -mindepth 1 -maxdepth 1 -type d)

build=build-fuzz
CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -G Ninja -DKELVARO_FUZZ=ON -DKELVARO_TESTS=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVARO_FUZZ_GMIME_SOURCE="$gmime_source"
cmake --build "$build" --target kelvaro_fuzzers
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
    # A target with a dictionary of its input's words gets it.
    [ -f "fuzz/$name.dict" ] && options+=(-dict="fuzz/$name.dict")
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
