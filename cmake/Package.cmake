# The Debian package of the installed tree (`make package`, or `cpack -G DEB` in a build
# folder): the install rules' files under /usr, with the shared-library dependencies computed
# by dpkg-shlibdeps from the executable.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME murmel)
set(CPACK_PACKAGE_VERSION ${MURMEL_VERSION})
set(CPACK_PACKAGE_VENDOR "The Murmel developers")
set(CPACK_PACKAGE_CONTACT "The Murmel developers <${MURMEL_SUPPORT_EMAIL}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ambient sounds and a focus timer in a floating bar")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Murmel mixes looping ambient sounds (rain, stream, fire, waves, noise and more) or "
       "plays a lo-fi stream, times focus sessions and keeps their history. It lives in a "
       "small floating bar at the top of the screen and in a tray icon.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # murmel_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://murmel.app)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the executable loads at run time without linking to it: the web view's AAC and media
# decoders (GStreamer plugins) and the folder layout of the icon theme.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "gstreamer1.0-libav, gstreamer1.0-plugins-good, gstreamer1.0-plugins-base, hicolor-icon-theme")
# The pages' fonts: Arial metrics and Korean.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation2, fonts-noto-cjk")
include(CPack)
