#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package: built with Debian's compiler flags in a build folder
# of its own, checked by lintian, its Depends checked, installed with apt
# into a clean Debian root (debootstrap minbase, the build machine's apt
# sources) where its programs must start, then installed here with apt-get,
# its desktop entry and metainfo validated where they were installed, its
# programs run, then purged (also when a check fails) and every file it had
# must be gone. The clean root and debootstrap, when this step installed
# it, are removed again.
set -euo pipefail
cd "$(dirname "$0")/.."
export DEBIAN_FRONTEND=noninteractive

# What packaging needs, installed as the README says.
tools/install-deps.sh --package

# Debian's hardening and optimisation, as a package build gets them; CMake
# reads no CPPFLAGS of its own.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
eval "$(dpkg-buildflags --export=sh)"
export CXXFLAGS="$CXXFLAGS $CPPFLAGS"
cmake -S . -B build-deb -G Ninja -DCMAKE_BUILD_TYPE=None -DKELVARO_TESTS=OFF
cmake --build build-deb
(cd build-deb && cpack -G DEB)

version=$(sed -n 's/^project(Kelvaro VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
deb=build-deb/kelvaro_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { echo "package: $deb was not made" >&2; exit 1; }
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"

echo "--- lintian (errors fail; warnings and notes are listed)"
lintian --fail-on error --display-info "$deb"

echo "--- Depends"
depends=$(dpkg-deb --field "$deb" Depends)
echo "$depends"
# The libraries come from dpkg-shlibdeps over every ELF file of the
# package, programs and loadable modules alike; without it Depends would
# hold only the fonts and translations.
for want in 'fonts-ipafont-gothic | fonts-japanese-gothic' qt6-translations-l10n \
    'libqt6core6 ' 'libqt6widgets6 ' 'libqt6serialport6 ' 'libgmime-3.0-0 ' 'libc6 '; do
    grep -qF -- "$want" <<<"$depends" || { echo "package: Depends lacks $want" >&2; exit 1; }
done

# Every program in the package has its manual page.
contents=$(dpkg-deb --contents "$deb" | awk '{ print $6 }')
for program in $(sed -n 's|^\./usr/bin/\(..*\)$|\1|p' <<<"$contents"); do
    grep -qx "\./usr/share/man/man1/$program\.1\.gz" <<<"$contents" ||
        { echo "package: /usr/bin/$program has no manual page" >&2; exit 1; }
done

if dpkg-query -W -f='${Status}' kelvaro 2>/dev/null | grep -q 'install ok installed'; then
    echo "package: kelvaro is installed already; purging it first"
    apt-get purge -y -o DPkg::Lock::Timeout=300 kelvaro
fi

say() { echo "package: $*"; }
# shellcheck source=.ci/lib/packages.sh
. .ci/lib/packages.sh

listed=$(mktemp)
home=$(mktemp -d)
root=
purge()
{
    local status=$?
    set +e
    [ -z "$root" ] || rm -rf --one-file-system "$root"
    packages_purge
    if dpkg-query -W -f='${Status}' kelvaro 2>/dev/null | grep -q 'install ok installed'; then
        dpkg -L kelvaro > "$listed"
        apt-get purge -y -o DPkg::Lock::Timeout=300 kelvaro
    fi
    # What the package had must be gone, but for folders other packages
    # still own.
    local path left=0
    while read -r path; do
        [ "$path" != /. ] || continue
        [ -e "$path" ] || [ -L "$path" ] || continue
        if [ -d "$path" ] && dpkg-query -S "$path" >/dev/null 2>&1; then
            continue
        fi
        echo "package: $path is left after the purge" >&2
        left=1
    done < "$listed"
    if [ ! -s "$listed" ]; then
        [ "$status" -ne 0 ] || { echo "package: nothing was installed" >&2; status=1; }
    elif [ "$left" -ne 0 ]; then
        status=1
    else
        echo "package: purged; nothing of its $(wc -l < "$listed") paths is left"
    fi
    rm -rf "$home" "$listed"
    exit "$status"
}
trap purge EXIT

# A clean Debian root of this release, with the build machine's apt sources
# and configuration (updates and security included), so the libraries the
# package was built against can be had there.
echo "--- a clean root"
command -v debootstrap >/dev/null || packages_install debootstrap
codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
mirror=$(apt-get indextargets --format '$(RELEASE) $(REPO_URI)' |
    awk -v suite="$codename" '$1 == suite { print $2; exit }')
[ -n "$mirror" ] || { echo "package: no apt source for $codename here" >&2; exit 1; }
root=$(mktemp -d /tmp/kelvaro-root.XXXXXX)
started=$SECONDS
debootstrap --variant=minbase "$codename" "$root" "$mirror" >"$home/debootstrap.log" 2>&1 ||
    { cat "$home/debootstrap.log"; echo "package: debootstrap failed" >&2; exit 1; }
made=$((SECONDS - started))
rm -f "$root/etc/apt/sources.list"
for entry in /etc/apt/sources.list /etc/apt/sources.list.d /etc/apt/apt.conf.d \
    /etc/apt/preferences.d /etc/apt/trusted.gpg.d /etc/apt/keyrings; do
    if [ -e "$entry" ]; then cp -a "$entry" "$root/etc/apt/"; fi
done
# The keyrings the sources name by path, where the root lacks them.
for keyring in $(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
    /etc/apt/sources.list.d/*.sources 2>/dev/null |
    sed -n -e 's/^Signed-By: *\(\/.*\)$/\1/p' -e 's/.*signed-by=\(\/[^] ]*\).*/\1/p'); do
    if [ -f "$keyring" ] && [ ! -e "$root$keyring" ]; then
        install -D -m 644 "$keyring" "$root$keyring"
    fi
done
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
cp "$deb" "$root/tmp/"
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root "$@"; }
started=$SECONDS
{
    in_root apt-get update -q &&
        in_root DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
            -o APT::Sandbox::User=root -o Dpkg::Options::=--force-unsafe-io "/tmp/${deb##*/}"
} >"$home/apt.log" 2>&1 ||
    { cat "$home/apt.log"; echo "package: apt could not install it in the clean root" >&2; exit 1; }
echo "package: clean $codename root from $mirror made in $made s, the package installed in $((SECONDS - started)) s"
for program in tonsend kelvaro-send; do
    said=$(in_root "/usr/bin/$program" --version </dev/null) ||
        { echo "package: /usr/bin/$program --version failed in the clean root" >&2; exit 1; }
    [ "$said" = "$program $version" ] ||
        { echo "package: /usr/bin/$program --version says \"$said\" in the clean root" >&2; exit 1; }
    echo "in the clean root: $said"
done
# Every ELF file of the package finds its libraries there, a module that
# only one mode loads too.
missing=$(in_root sh -c 'for file in $(dpkg -L kelvaro); do
    [ -f "$file" ] && ldd "$file" 2>/dev/null | sed -n "s|^[[:space:]]*\(.* => not found\)|$file: \1|p"
done; true')
[ -z "$missing" ] || { echo "$missing"; echo "package: libraries missing in the clean root" >&2; exit 1; }
rm -rf --one-file-system "$root"
root=

apt-get install -y --no-install-recommends -o DPkg::Lock::Timeout=300 "./$deb"
dpkg -L kelvaro > "$listed"

app_id=$(sed -n 's/^set(KELVARO_APP_ID \(.*\))$/\1/p' CMakeLists.txt)
desktop-file-validate "/usr/share/applications/$app_id.desktop"
appstreamcli validate --no-net "/usr/share/metainfo/$app_id.metainfo.xml"
[ -f "/usr/share/icons/hicolor/48x48/apps/$app_id.png" ]
[ -f /usr/share/qt6/translations/qtbase_ja.qm ]

# Every installed program tells its version without a display.
for program in tonsend setpurge modemsim kelvaro-send; do
    said=$(env -u DISPLAY -u WAYLAND_DISPLAY "/usr/bin/$program" --version </dev/null)
    [ "$said" = "$program $version" ] ||
        { echo "package: /usr/bin/$program --version says \"$said\"" >&2; exit 1; }
    echo "$said"
done

# The installed tonsend starts and stays up without a display, with a
# settings store of its own (its start-up writes the first-run values).
mkdir -p "$home/config" "$home/data"
XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data QT_QPA_PLATFORM=offscreen \
    /usr/bin/tonsend </dev/null &
app=$!
sleep 3
if ! kill -0 "$app" 2>/dev/null; then
    wait "$app" || true
    echo "package: the installed tonsend did not stay up" >&2
    exit 1
fi
kill "$app"
wait "$app" || true
[ -s "$home/config/Pirouna.conf" ] ||
    { echo "package: the installed tonsend wrote no settings" >&2; exit 1; }
echo "package: the installed tonsend stayed up and wrote its first-run settings"

# The installed kelvaro-send finds its mail module where the package put it
# (a dry run: nothing is dialled or logged).
said=$(printf 'Subject: TEST\n\nbody\n' | XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data \
    /usr/bin/kelvaro-send --mail --dry-run --to 0312345678 2>&1) ||
    { echo "package: the installed kelvaro-send --mail failed: $said" >&2; exit 1; }
grep -qF 'outcome=sent (dry run: nothing was sent)' <<<"$said" ||
    { echo "package: the installed kelvaro-send --mail said: $said" >&2; exit 1; }
echo "package: the installed kelvaro-send read a mail through its module"
