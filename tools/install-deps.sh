#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian 12 packages that building and running Kelvaro need;
# with --test also those that only its tests need, with --package those
# that making its Debian package needs. Only packages not installed yet are
# given to apt-get, after an update of its lists, without their recommended
# packages. apt-get may install their dependencies too and upgrade packages
# already installed when a new one needs a newer version of them; it never
# removes a package: --no-remove makes it stop rather than take away a
# user's software for a conflicting one. A package that conflicts with what
# many machines already have (a mail server) is not listed here; .ci/run
# installs it where nothing conflicts.
set -euo pipefail

# Building and running.
build_and_run=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-serialport-dev libgmime-3.0-dev libudev-dev
    fonts-ipafont-gothic qt6-translations-l10n
)
# Only the tests (ctest): a bus daemon stands in for the system bus.
tests=(
    dbus-daemon
)
# Only the Debian package (cpack -G DEB): dpkg-shlibdeps finds the
# libraries the programs depend on, file finds the programs.
package=(
    dpkg-dev file
)

usage()
{
    echo "usage: $0 [--test] [--package]"
    echo "Installs what building and running Kelvaro need; --test adds what its tests need,"
    echo "--package what making its Debian package needs."
}

packages=("${build_and_run[@]}")
for option in "$@"; do
    case "$option" in
    --test) packages+=("${tests[@]}") ;;
    --package) packages+=("${package[@]}") ;;
    -h | --help)
        usage
        exit 0
        ;;
    *)
        usage >&2
        exit 64
        ;;
    esac
done

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
        echo "$0: these packages are missing: ${missing[*]}" >&2
        echo "$0: installing them needs root: run it as root (su -c $0), or install them yourself." >&2
        exit 77
    fi
    sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update
"${sudo[@]}" apt-get install -y --no-install-recommends --no-remove "${missing[@]}"
