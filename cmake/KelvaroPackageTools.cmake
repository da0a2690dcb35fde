# SPDX-License-Identifier: GPL-3.0-or-later
# Read by cpack before it makes a package. The Debian package's Depends come
# from dpkg-shlibdeps, run over every ELF file of the package; without it, or
# without `file`, which finds those files, CPack would stop with a riddle or
# make a package that names none of the libraries its programs load.
if(CPACK_GENERATOR STREQUAL "DEB")
    set(kelvaro_missing_tools)
    foreach(tool IN ITEMS dpkg-shlibdeps file)
        string(MAKE_C_IDENTIFIER "kelvaro_found_${tool}" found)
        # On PATH, as CPack runs them; not in CMake's own search places.
        find_program(${found} NAMES ${tool} NO_CACHE NO_CMAKE_PATH NO_CMAKE_ENVIRONMENT_PATH
            NO_CMAKE_SYSTEM_PATH)
        if(NOT ${found})
            list(APPEND kelvaro_missing_tools ${tool})
        endif()
    endforeach()
    if(kelvaro_missing_tools)
        list(JOIN kelvaro_missing_tools " and " missing)
        message(FATAL_ERROR "The Debian package needs dpkg-shlibdeps (from dpkg-dev) and file "
            "to find the libraries its programs depend on; ${missing} cannot be found on PATH. "
            "Install them with: tools/install-deps.sh --package")
    endif()
endif()
