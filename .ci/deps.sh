#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every Debian package CI needs: what the README installs for building and
# testing, and the checking tools of the later steps (strace counts the
# benchmark's fdatasync calls).
set -euo pipefail
cd "$(dirname "$0")/.."
export DEBIAN_FRONTEND=noninteractive

# A machine whose last dpkg run was cut off refuses every install until
# the interrupted configuration is finished; finish it rather than fail.
dpkg --configure -a
apt-get update
tools/install-deps.sh --test
# The package step installs what packaging needs as the README says.
apt-get install -y --no-install-recommends --no-remove \
    clang-format lintian desktop-file-utils appstream mandoc groff-base strace
# The Wayland step (a headless compositor and Qt's Wayland plugin) and the
# AT-SPI step (an X server, a session bus, the accessibility bus and the
# screen readers' Python bindings).
apt-get install -y --no-install-recommends --no-remove \
    weston qt6-wayland xvfb dbus at-spi2-core python3-pyatspi
