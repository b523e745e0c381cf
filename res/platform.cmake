# What makes the reader an installed desktop program rather than a binary in a
# build tree: its desktop entry, icon and AppStream metainfo, its Windows
# version resource and manifest, and the Debian package.
# Included from the top CMakeLists.txt, after the install rule of the executable.

set(TALMENO_APP_ID io.github.talmeno.Talmeno)
set(_talmeno_res "${CMAKE_CURRENT_LIST_DIR}")

# Desktop integration (freedesktop.org): the menu entry, its icon in the
# hicolor theme (scalable, plus a bitmap for what cannot draw SVG), and the
# AppStream metainfo that software centres show.
install(FILES "${_talmeno_res}/${TALMENO_APP_ID}.desktop"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${_talmeno_res}/${TALMENO_APP_ID}.svg"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
install(FILES "${_talmeno_res}/${TALMENO_APP_ID}.png"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps")
install(FILES "${_talmeno_res}/${TALMENO_APP_ID}.metainfo.xml"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")

# Windows version resource. The file is made on every platform, so that the
# tests can compile it with a cross resource compiler on Linux too; only a
# Windows build links it in. The four numbers come from project(VERSION),
# a missing part counting as 0.
set(_talmeno_version_parts)
foreach(_part MAJOR MINOR PATCH TWEAK)
    set(_number "${PROJECT_VERSION_${_part}}")
    if(_number STREQUAL "")
        set(_number 0)
    endif()
    list(APPEND _talmeno_version_parts "${_number}")
endforeach()
list(JOIN _talmeno_version_parts "," TALMENO_RC_VERSION)
set(TALMENO_MANIFEST "${_talmeno_res}/talmeno.manifest")
set(TALMENO_RC_FILE "${PROJECT_BINARY_DIR}/res/talmeno.rc")
configure_file("${_talmeno_res}/talmeno.rc.in" "${TALMENO_RC_FILE}" @ONLY)

if(WIN32)
    target_sources(talmeno PRIVATE "${TALMENO_RC_FILE}")
    if(MSVC)
        # MSVC's linker embeds a manifest of its own; given ours as a source,
        # it merges the two, so the resource script must not embed it as well.
        target_sources(talmeno PRIVATE "${TALMENO_MANIFEST}")
        set_source_files_properties("${TALMENO_RC_FILE}" PROPERTIES
            COMPILE_DEFINITIONS TALMENO_MANIFEST_FROM_LINKER)
    else()
        # The resource script embeds the manifest by its path.
        set_property(SOURCE "${TALMENO_RC_FILE}" APPEND PROPERTY
            OBJECT_DEPENDS "${TALMENO_MANIFEST}")
    endif()
endif()

# The Debian package: cpack -G DEB in the build tree. Its dependencies are
# those dpkg-shlibdeps finds for the installed binary.
set(CPACK_PACKAGE_NAME talmeno)
# All four parts of the version; CPack's default keeps only three.
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Talmeno developers")
set(CPACK_PACKAGE_CONTACT "Talmeno developers <talmeno@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Reader for the textbook on surveying the relief of water-body bottoms")
set(CPACK_PACKAGE_DESCRIPTION
"Talmeno is a reader for an online textbook on surveying the relief of the
bottom of rivers, lakes and reservoirs: how depths are measured and how
the measurements become a map of the bottom. Its table of contents leads
to the textbook's eleven chapters, which it reads from the textbook's web
site.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_NAME talmeno)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Reading aloud: Qt's plug-in for the desktop's speech service (a plug-in,
# which dpkg-shlibdeps does not find), and the service with a voice.
# The accessibility filter uses Qt's private API, which holds only for the
# Qt it was built with.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-speech-speechd-plugin, speech-dispatcher, speech-dispatcher-espeak-ng | speech-dispatcher-espeak, qt6-base-abi (= ${Qt6_VERSION})")
# Qt's own texts (the web view's context menu, Qt's dialogs) in the user's
# language, and the reader as a native client of a Wayland session.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, qt6-wayland")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# A source package is the sources alone, not the build trees or the history.
set(CPACK_SOURCE_IGNORE_FILES "/\\.git/" "/build/" "/build-[^/]*/")
include(CPack)
