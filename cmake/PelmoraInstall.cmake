# What `cmake --install` puts in place, and the Debian package of it (CPack,
# `cpack -G DEB` in the build tree). The programs and the media module install
# themselves (app/, cmake/PelmoraMedia.cmake); the sample service, the tests
# and the benchmarks are not installed.
#
# The programs compare their own folder with the bindir configured here to
# tell an installed copy from a build tree (app/run_folders.h), so a package
# is built from a tree configured with -DCMAKE_INSTALL_PREFIX=/usr.
include(GNUInstallDirs)

set(PELMORA_DOC_DIR ${CMAKE_INSTALL_FULL_DATADIR}/doc/pelmora)
set(packaging ${PROJECT_SOURCE_DIR}/packaging)

install(FILES ${packaging}/pelmora.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${packaging}/icons/pelmora.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 32 48 64 128 256)
  install(FILES ${packaging}/icons/pelmora-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME pelmora.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${packaging}/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/pelmora)

# systemd looks for units under <prefix>/lib/systemd for /usr and /usr/local.
foreach(unit pelmora-sync.service pelmora-sync@.service)
  configure_file(${packaging}/${unit}.in ${CMAKE_CURRENT_BINARY_DIR}/packaging/${unit} @ONLY)
endforeach()
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/pelmora-sync.service
        DESTINATION lib/systemd/user)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/pelmora-sync@.service
        DESTINATION lib/systemd/system)

set(PELMORA_DEB_MAINTAINER "Pelmora developers <pelmora@invalid>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_PACKAGE_NAME pelmora)
set(CPACK_PACKAGE_VENDOR "the Pelmora developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Bilibili videos as an Emby or Jellyfin library")
set(CPACK_PACKAGE_DESCRIPTION
    "Pelmora downloads videos from the Bilibili video service and lays them out as a
library for an Emby or Jellyfin media server: one series folder per video with
tvshow.nfo, fanart, the parts as episodes and the danmaku as ASS subtitles.
The package holds the Qt desktop program pelmora, the headless pelmora-cli and
systemd units that keep subscriptions in sync.")
set(CPACK_PACKAGE_CONTACT "${PELMORA_DEB_MAINTAINER}")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
# Installed where the programs were built to find themselves and the module.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PELMORA_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries of the programs and of the media module (FFmpeg's) come from
# dpkg-shlibdeps; adduser is for the postinst.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${packaging}/debian/postinst ${packaging}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
