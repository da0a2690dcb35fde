# SPDX-License-Identifier: GPL-3.0-or-later
# cpack -G DEB with a PATH of stand-ins: each case lacks dpkg-shlibdeps, file
# or both, and must stop before anything is installed or packed, saying what
# is missing and how to get it.
#   cmake -DCPACK=... -DCONFIG=.../CPackConfig.cmake -DWORK=... -P PackageTools.cmake

# "tools on PATH" -> "what the message says is missing"
set(cases
    "-> dpkg-shlibdeps and file"
    "file -> dpkg-shlibdeps"
    "dpkg-shlibdeps -> file")

file(REMOVE_RECURSE ${WORK})
set(n 0)
foreach(case IN LISTS cases)
    math(EXPR n "${n} + 1")
    string(REGEX MATCH "^(.*)-> (.*)$" _ "${case}")
    string(STRIP "${CMAKE_MATCH_1}" present)
    set(missing "${CMAKE_MATCH_2}")
    set(bin ${WORK}/${n}/bin)
    file(MAKE_DIRECTORY ${bin})
    separate_arguments(present)
    foreach(tool IN LISTS present)
        file(WRITE ${bin}/${tool} "#!/bin/sh\nexit 1\n")
        file(CHMOD ${bin}/${tool} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
    endforeach()

    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env PATH=${bin} ${CPACK} -G DEB --config ${CONFIG}
            -B ${WORK}/${n}/out
        WORKING_DIRECTORY ${WORK}/${n}
        RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    # CMake wraps its messages; compare them as one line.
    string(REGEX REPLACE "[ \t\r\n]+" " " said "${out} ${err}")
    if(status EQUAL 0)
        message(FATAL_ERROR "case '${case}': cpack went on and made a package: ${said}")
    endif()
    if(NOT said MATCHES "; ${missing} cannot be found on PATH\\." OR
       NOT said MATCHES "tools/install-deps\\.sh --package")
        message(FATAL_ERROR "case '${case}': cpack said: ${said}")
    endif()
    if(EXISTS ${WORK}/${n}/out/_CPack_Packages)
        message(FATAL_ERROR "case '${case}': cpack installed the project before it stopped")
    endif()
    message(STATUS "case '${case}': stopped: ${said}")
endforeach()
file(REMOVE_RECURSE ${WORK})
