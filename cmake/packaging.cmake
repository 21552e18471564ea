# The documents that are installed beside the programs, and the packages that cpack makes: a
# .tar.gz and a .deb for Linux, a .zip for each Windows build. Each package holds whatever the
# install() rules put in place, in three components:
# - programs: the programs and their manual pages (the default component);
# - doc: LICENSE and CHANGELOG.md;
# - debian: usr/share/doc/velm as Debian wants it (a machine-readable copyright file, the
#   changelog compressed, a Debian changelog) and the package's lintian overrides. Only the .deb
#   installs it, in place of doc.

set(VELM_PACKAGE_MAINTAINER "VELM maintainers <maintainers@velm.invalid>"
    CACHE STRING "Maintainer of the Debian package: its Maintainer field and changelog entry")
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)

if(WIN32)
    # A Windows archive holds the .exe files and the documents at its top.
    install(FILES README.md LICENSE CHANGELOG.md DESTINATION . COMPONENT doc)
else()
    find_program(VELM_GZIP gzip REQUIRED)
    set(generated ${PROJECT_BINARY_DIR}/packaging)
    set(documents "")
    # Builds ${generated}/`name` from `input`, compressed with gzip -9n.
    function(velm_gzip input name)
        add_custom_command(OUTPUT ${generated}/${name}
            COMMAND ${CMAKE_COMMAND} -DGZIP=${VELM_GZIP} -DINPUT=${input}
                -DOUTPUT=${generated}/${name} -P ${PROJECT_SOURCE_DIR}/cmake/gzip.cmake
            DEPENDS ${input} ${PROJECT_SOURCE_DIR}/cmake/gzip.cmake VERBATIM)
        set(documents ${documents} ${generated}/${name} PARENT_SCOPE)
    endfunction()

    foreach(page velm.1 velm-diff.1)
        velm_gzip(${PROJECT_SOURCE_DIR}/man/${page} ${page}.gz)
        install(FILES ${generated}/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    endforeach()
    install(FILES LICENSE CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT doc)

    # The copyright file: the copyright line and the text of LICENSE, in Debian's format, which
    # calls the MIT license Expat.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
    file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
    string(FIND "${license}" "Permission is hereby granted" text_start)
    if(NOT license MATCHES "Copyright \\(c\\) ([^\n]+)" OR text_start LESS 0)
        message(FATAL_ERROR "LICENSE: no copyright line or no license text")
    endif()
    set(VELM_COPYRIGHT "${CMAKE_MATCH_1}")
    string(SUBSTRING "${license}" ${text_start} -1 text)
    string(STRIP "${text}" text)
    string(REPLACE "\n\n" "\n.\n" text "${text}") # an empty line is written " ."
    string(REPLACE "\n" "\n " text "${text}")
    set(VELM_LICENSE_TEXT " ${text}")
    configure_file(cmake/debian/copyright.in ${generated}/copyright @ONLY)

    # The Debian changelog's entry is dated SOURCE_DATE_EPOCH when that is set, else at the last
    # commit, so that the same sources give the same package; at the time of configuring only
    # when neither is known (sources outside git).
    if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
        find_package(Git QUIET)
        if(Git_FOUND)
            execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
                WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE commit_time
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        endif()
        if(commit_time MATCHES "^[0-9]+$")
            set(ENV{SOURCE_DATE_EPOCH} ${commit_time}) # read by string(TIMESTAMP) below
        endif()
    endif()
    string(TIMESTAMP VELM_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
    if(DEFINED commit_time)
        unset(ENV{SOURCE_DATE_EPOCH})
    endif()
    set(VELM_DEBIAN_VERSION ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
    configure_file(cmake/debian/changelog.in ${generated}/changelog.Debian @ONLY)

    velm_gzip(${PROJECT_SOURCE_DIR}/CHANGELOG.md changelog.gz)
    velm_gzip(${generated}/changelog.Debian changelog.Debian.gz)
    install(FILES ${generated}/copyright ${generated}/changelog.gz ${generated}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)
    # What lintian reports and the package means to be so, each with its reason.
    install(FILES cmake/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME velm COMPONENT debian EXCLUDE_FROM_ALL)
    add_custom_target(velm_documents ALL DEPENDS ${documents})
endif()

set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Peephole optimizer for TMS9900 assembly text")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "VELM reads TMS9900 assembly source written by a compiler, replaces a fixed set"
    "of instruction sequences in the exact form that compiler writes them by shorter"
    "ones, and copies every other line unchanged. It runs as a build step between"
    "the compiler and the assembler. velm-diff shows what it would change, as a"
    "unified diff with one hunk per rewrite named by its rule.")
if(WIN32)
    math(EXPR VELM_WINDOWS_BITS "${CMAKE_SIZEOF_VOID_P} * 8")
    set(CPACK_GENERATOR ZIP)
    set(CPACK_SYSTEM_NAME win${VELM_WINDOWS_BITS})
else()
    set(CPACK_GENERATOR TGZ DEB)
    set(CPACK_STRIP_FILES ON) # the Windows builds are linked without symbols already
endif()
# The .deb: velm_<version>-<release>_<architecture>.deb, installed under /usr, with the
# dependencies that dpkg-shlibdeps (package dpkg-dev) reads off the installed programs, and the
# components programs and debian (see cmake/cpack_generator.cmake).
set(CPACK_DEBIAN_PACKAGE_NAME velm)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VELM_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack_generator.cmake)
set(CPACK_VELM_DEB_INSTALL_PROJECTS
    ${PROJECT_BINARY_DIR} ${PROJECT_NAME} programs /
    ${PROJECT_BINARY_DIR} ${PROJECT_NAME} debian /)
# SHA256SUMS beside the packages.
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/sha256sums.cmake)
include(CPack)
