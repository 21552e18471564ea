# Read by cpack for each generator. The .deb has the Debian files of usr/share/doc/velm (the
# copyright file, the changelogs; component debian) in place of LICENSE and CHANGELOG.md
# (component doc), which Debian's checks would count as a second copy of the license.
if(CPACK_GENERATOR STREQUAL "DEB")
    set(CPACK_INSTALL_CMAKE_PROJECTS "${CPACK_VELM_DEB_INSTALL_PROJECTS}")
endif()
