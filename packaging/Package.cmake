# The Debian package (scripts/package builds it): the "Runtime" component,
# below /usr. Its dependencies are the shared libraries the programs link
# (dpkg-shlibdeps), the runtime packages the bootstrap installs for the
# application that no library names (the Qt platform and image plugins and
# the fonts with the glyphs of every shipped language), and polkit's
# authority, which authorises every memory purge.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME deruzev)
set(CPACK_PACKAGE_VENDOR Zelbrantovik)
set(CPACK_PACKAGE_CONTACT "Zelbrantovik <deruzev@zelbrantovik.com>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop maintenance: reclaim space and review every removal")
set(CPACK_PACKAGE_DESCRIPTION
    "Deruzev finds space that can be reclaimed and items that deserve attention (caches, junk, build artifacts, container-engine data, large and duplicate files, browser data, applications with their leftovers, startup items, memory holders) and lets you review a removal plan before anything is moved to the Trash or deleted.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Installed through DESTDIR with the real prefix, so the files written at
# install time (the helper's service, the polkit policy) name /usr, not the
# staging folder.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};Deruzev;Runtime;/")
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The package version is the one the program reports: <version>-<build number>.
set(CPACK_DEBIAN_PACKAGE_RELEASE ${DERUZEV_BUILD_NUMBER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# polkitd is the authority the memory helper asks before every purge: without
# it on the system bus every purge is refused.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, qt6-image-formats-plugins, fonts-dejavu-core, fonts-wqy-microhei, polkitd | policykit-1")
# pkexec asks for the administrator; without it those steps report that they cannot run.
# Qt's translations put Qt's own dialogs in the interface language; without
# them those dialogs stay in English.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pkexec | policykit-1, systemd, qt6-translations-l10n")
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_LIST_DIR}/debian/postinst ${CMAKE_CURRENT_LIST_DIR}/debian/prerm
    ${CMAKE_CURRENT_LIST_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
