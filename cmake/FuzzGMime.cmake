# SPDX-License-Identifier: GPL-3.0-or-later
# GMime built from its source with the fuzz build's instrumentation, so that
# the mail fuzzer is guided by, and the sanitizers watch, GMime's own parser
# and decoders too. KELVARO_FUZZ_GMIME_SOURCE names an unpacked GMime 3.2
# source tree of the system's version (.ci/fuzz.sh unpacks Debian's source
# package): the library and its headers are the system's, only built
# another way. Its configuration is the one Debian's library was built with,
# without the crypto parts (GpgME) that reading a mail's text never calls.
set(gmime_source ${KELVARO_FUZZ_GMIME_SOURCE})
if(NOT EXISTS ${gmime_source}/gmime/gmime-parser.c)
    message(FATAL_ERROR "KELVARO_FUZZ_GMIME_SOURCE=${gmime_source} holds no GMime source")
endif()
set(gmime_generated ${CMAKE_CURRENT_BINARY_DIR}/gmime-generated)

# The version, as configure.ac gives it to gmime-version.h.
file(READ ${gmime_source}/configure.ac gmime_configure)
foreach(part major minor micro interface)
    string(REGEX MATCH "m4_define\\(\\[gmime_${part}_(version|age)\\], \\[([0-9]+)\\]\\)"
        found "${gmime_configure}")
    set(gmime_${part} ${CMAKE_MATCH_2})
endforeach()
set(GMIME_MAJOR_VERSION ${gmime_major})
set(GMIME_MINOR_VERSION ${gmime_minor})
set(GMIME_MICRO_VERSION ${gmime_micro})
set(GMIME_INTERFACE_AGE ${gmime_interface})
math(EXPR GMIME_BINARY_AGE "${gmime_minor} * 100 + ${gmime_micro}")
configure_file(${gmime_source}/gmime/gmime-version.h.in ${gmime_generated}/gmime/gmime-version.h
    @ONLY)
find_package(PkgConfig REQUIRED)
pkg_check_modules(GMIME_SYSTEM REQUIRED gmime-3.0)
if(NOT GMIME_SYSTEM_VERSION STREQUAL "${gmime_major}.${gmime_minor}.${gmime_micro}")
    message(FATAL_ERROR "GMime source ${gmime_major}.${gmime_minor}.${gmime_micro} is not the "
        "system's ${GMIME_SYSTEM_VERSION}")
endif()

# What configure finds on Debian 12 for the parts the library uses there
# (its imports: mmap, fsync, uname with a domain name, getaddrinfo, libidn2).
file(WRITE ${gmime_generated}/config.h
    "#define GMIME_VERSION \"${gmime_major}.${gmime_minor}.${gmime_micro}\"\n"
    "#define HAVE_SYS_MMAN_H 1\n#define HAVE_SYS_PARAM_H 1\n#define HAVE_STRING_H 1\n"
    "#define HAVE_STDLIB_H 1\n#define HAVE_NETDB_H 1\n#define HAVE_TIME_H 1\n"
    "#define HAVE_POLL_H 1\n#define HAVE_MMAP 1\n#define HAVE_MUNMAP 1\n#define HAVE_MSYNC 1\n"
    "#define HAVE_SELECT 1\n#define HAVE_POLL 1\n#define HAVE_FSYNC 1\n"
    "#define HAVE_GETHOSTNAME 1\n#define HAVE_GETDOMAINNAME 1\n#define HAVE_GETADDRINFO 1\n"
    "#define HAVE_UTSNAME_DOMAINNAME 1\n#define HAVE_ICONV_DETECT_H 1\n#define LIBIDN 1\n")

# The system iconv's names for the ISO charsets, found by GMime's own probe.
add_executable(kelvaro_gmime_iconv_detect ${gmime_source}/iconv-detect.c)
target_compile_options(kelvaro_gmime_iconv_detect PRIVATE -w)
add_custom_command(OUTPUT ${gmime_generated}/iconv-detect.h
    COMMAND kelvaro_gmime_iconv_detect
    WORKING_DIRECTORY ${gmime_generated}
    DEPENDS kelvaro_gmime_iconv_detect VERBATIM)

file(GLOB gmime_sources ${gmime_source}/gmime/*.c ${gmime_source}/util/*.c)
list(FILTER gmime_sources EXCLUDE REGEX "/(gen-table|charset-map)\\.c$")
add_library(kelvaro_fuzz_gmime STATIC ${gmime_sources} ${gmime_generated}/iconv-detect.h)
pkg_check_modules(GMIME_DEPENDS REQUIRED IMPORTED_TARGET
    glib-2.0 gobject-2.0 gio-2.0 gthread-2.0 zlib libidn2)
target_include_directories(kelvaro_fuzz_gmime
    PUBLIC ${gmime_source} ${gmime_generated}
    PRIVATE ${gmime_source}/gmime ${gmime_source}/util)
target_compile_definitions(kelvaro_fuzz_gmime PRIVATE HAVE_CONFIG_H G_LOG_DOMAIN="gmime")
# GMime's warnings are not this project's to fix, and it is no Qt code.
target_compile_options(kelvaro_fuzz_gmime PRIVATE -w)
set_target_properties(kelvaro_fuzz_gmime kelvaro_gmime_iconv_detect PROPERTIES AUTOMOC OFF)
target_link_libraries(kelvaro_fuzz_gmime PUBLIC PkgConfig::GMIME_DEPENDS)
