# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package: `cpack -G DEB` in a build folder makes
# kelvaro_<version>_<arch>.deb from the install rules.
set(CPACK_PACKAGE_NAME kelvaro)
set(CPACK_PACKAGE_VENDOR "Kelvaro contributors")
set(CPACK_PACKAGE_CONTACT "Kelvaro contributors <maintainers@kelvaro.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "pager and mobile phone message sender for modems")
set(CPACK_PACKAGE_DESCRIPTION [=[
Kelvaro sends short messages to pagers and mobile phones through a public
message centre. It drives a telephone modem, an ISDN terminal adapter or a
data card on a serial port with AT commands and keys the whole message into
one telephone call as push-button (DTMF) digits.

The package holds the program tonsend (compose a message of up to 20
full-width characters, pick the message centre and the destination number,
send), setpurge (deletes every stored setting after a confirmation),
kelvaro-send (sends a message from a script or a mail system through the same
call) and modemsim, a simulated modem and message centre on a pseudo-terminal
for trying the program without hardware. The program's texts are Japanese.]=])
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What no library link shows: the Japanese gothic font the windows ask for
# and Qt's own Japanese texts (Yes/No, the text boxes' menus).
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "fonts-ipafont-gothic | fonts-japanese-gothic, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
# The about box's system-information button starts the first of these found.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "hardinfo | kinfocenter | gnome-system-monitor")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Stops a package build that could not find the programs' libraries.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/KelvaroPackageTools.cmake)

include(CPack)
