#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every Debian package CI needs: what the README installs for building and
# testing, and the checking tools of the later steps (strace counts the
# benchmark's fdatasync calls).
set -euo pipefail
cd "$(dirname "$0")/.."
export DEBIAN_FRONTEND=noninteractive

apt-get update
tools/install-deps.sh --test
# The package step installs what packaging needs as the README says.
apt-get install -y --no-install-recommends --no-remove \
    clang-format lintian desktop-file-utils appstream mandoc groff-base strace
