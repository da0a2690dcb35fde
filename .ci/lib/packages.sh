# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash
# Debian packages installed for a run and purged again, exactly: only the
# packages that were new to the machine, named by apt before they come (a
# package upgraded on the way stays), and the accounts their purge leaves,
# when they were not there before. No package may start a service
# meanwhile: a policy-rc.d that refuses every start stands in for the
# machine's own, which is put back. Sourced by a script running as root
# that defines say.
#
#   packages_install PACKAGE...   installs those missing
#   packages_purge                undoes it; may be called again

packages_added=
packages_policy_saved=
packages_policy_ours=
packages_folder=
packages_accounts=
packages_groups=
packages_made=

packages_installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

# What a package's purge leaves of what its maintainer scripts made. Postfix
# removes its own accounts; Alertmanager and ssl-cert leave theirs.
packages_leftovers() { # PACKAGE
    case $1 in
    prometheus-alertmanager) echo user:prometheus group:prometheus ;;
    ssl-cert) echo group:ssl-cert ;;
    esac
}

packages_apt() { apt-get -q -o DPkg::Lock::Timeout=300 "$@"; }

packages_install() { # PACKAGE...
    local wanted=() package
    for package; do
        packages_installed "$package" || wanted+=("$package")
    done
    [ ${#wanted[@]} -gt 0 ] || return 0
    say "installing Debian's ${wanted[*]} for this run"
    packages_folder=$(mktemp -d /tmp/kelvaro-packages.XXXXXX)
    if [ -e /usr/sbin/policy-rc.d ]; then
        packages_policy_saved=$packages_folder/policy-rc.d
        cp -p /usr/sbin/policy-rc.d "$packages_policy_saved"
    fi
    packages_policy_ours=yes
    printf '#!/bin/sh\nexit 101\n' >/usr/sbin/policy-rc.d
    chmod 755 /usr/sbin/policy-rc.d
    local will_add
    will_add=$(packages_new "${wanted[@]}" 2>/dev/null) ||
        { packages_apt update >/dev/null && will_add=$(packages_new "${wanted[@]}"); }
    packages_added=${will_add//$'\n'/ }
    # The accounts the new packages leave behind, as far as they are not
    # there already.
    local item
    for package in $packages_added; do
        for item in $(packages_leftovers "$package"); do
            case $item in
            user:*) getent passwd "${item#user:}" >/dev/null || packages_accounts+=" ${item#user:}" ;;
            group:*) getent group "${item#group:}" >/dev/null || packages_groups+=" ${item#group:}" ;;
            esac
        done
    done
    local before
    before=$(packages_account_names)
    DEBIAN_FRONTEND=noninteractive packages_apt install -y --no-install-recommends "${wanted[@]}" \
        >"$packages_folder/apt.log" 2>&1 || { cat "$packages_folder/apt.log"; return 1; }
    packages_made=$(comm -13 <(echo "$before") <(packages_account_names))
    say "installed: $packages_added"
}

# The packages new to this machine, by name, as apt would install them.
packages_new() { # PACKAGE...
    packages_apt install -s --no-install-recommends "$@" | awk '/^Inst / && $3 !~ /^\[/ { print $2 }'
}

packages_account_names() { cut -d: -f1 /etc/passwd /etc/group | sort -u; }

packages_purge() {
    local status=0 name
    if [ -n "$packages_added" ]; then
        DEBIAN_FRONTEND=noninteractive packages_apt purge -y $packages_added >/dev/null 2>&1 ||
            { say "could not remove: $packages_added"; status=1; }
        packages_added=
    fi
    for name in $packages_accounts; do
        ! getent passwd "$name" >/dev/null || userdel "$name" || status=1
    done
    for name in $packages_groups; do
        ! getent group "$name" >/dev/null || groupdel "$name" || status=1
    done
    # An account that the table above does not know stays: name it.
    local left
    left=$(comm -12 <(echo "$packages_made") <(packages_account_names) | tr '\n' ' ')
    [ -z "${left// /}" ] || say "the packages' purge left the accounts: $left"
    packages_accounts=
    packages_groups=
    packages_made=
    if [ -n "$packages_policy_saved" ]; then
        mv -f "$packages_policy_saved" /usr/sbin/policy-rc.d
    elif [ -n "$packages_policy_ours" ]; then
        rm -f /usr/sbin/policy-rc.d
    fi
    packages_policy_saved=
    packages_policy_ours=
    [ -z "$packages_folder" ] || rm -rf "$packages_folder"
    packages_folder=
    return $status
}
