# What `cmake --install` puts where: on Linux the places of the XDG and Debian rules; for Windows
# the folder that the zip and the installer hold (the installer adds its marker itself, as the zip
# is a portable copy).
include(GNUInstallDirs)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(GLIMMERKIN_MAINTAINER "Tarvell <tarvell@tarvell.net>" CACHE STRING "Who the Debian package names as its maintainer")

if(WIN32)
  install(TARGETS Glimmerkin RUNTIME DESTINATION .)
  # Texts for Windows users under names that Windows opens with a double-click, with the line
  # ends that every Windows editor shows (Notepad before Windows 10 shows LF as one line). The
  # zip is a portable copy; the installer puts its own README over the zip's (see its template).
  function(windows_text source text_file)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
    file(READ ${source} text)
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE ${PROJECT_BINARY_DIR}/${text_file} "${text}")
  endfunction()
  windows_text(${PROJECT_SOURCE_DIR}/dist/README-windows.txt README.txt)
  windows_text(${PROJECT_SOURCE_DIR}/dist/README-windows-installer.txt installer/README.txt)
  windows_text(${PROJECT_SOURCE_DIR}/LICENSE LICENSE.txt)
  set(GLIMMERKIN_INSTALLER_README ${PROJECT_BINARY_DIR}/installer/README.txt)
  install(FILES ${PROJECT_BINARY_DIR}/README.txt ${PROJECT_BINARY_DIR}/LICENSE.txt DESTINATION .)
  return()
endif()

set(app_id net.tarvell.Glimmerkin)
set(dist ${PROJECT_SOURCE_DIR}/dist)
set(out ${PROJECT_BINARY_DIR}/dist)
set(docdir ${CMAKE_INSTALL_DATADIR}/doc/glimmerkin)  # named after the package

configure_file(${dist}/${app_id}.metainfo.xml.in ${out}/${app_id}.metainfo.xml @ONLY)
configure_file(${dist}/glimmerkin.6.in ${out}/glimmerkin.6 @ONLY)
configure_file(${dist}/changelog.in ${out}/changelog @ONLY)

# Debian keeps manuals and changelogs compressed, without a time stamp in them.
find_program(GZIP gzip REQUIRED)
foreach(file glimmerkin.6 changelog)
  add_custom_command(OUTPUT ${out}/${file}.gz
    COMMAND ${GZIP} -9nc ${out}/${file} > ${out}/${file}.gz
    DEPENDS ${out}/${file} VERBATIM)
endforeach()
add_custom_target(compressed_docs ALL DEPENDS ${out}/glimmerkin.6.gz ${out}/changelog.gz)

install(TARGETS glimmerkin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Tells the program that it was installed: it then keeps its settings per user, root's too. It
# looks for it at bin/../share/glimmerkin/installed.
install(FILES ${dist}/installed-marker DESTINATION ${CMAKE_INSTALL_DATADIR}/glimmerkin RENAME installed)
# The pointer in a Wayland session: the script the program loads into KWin at start (found at
# bin/../share/glimmerkin/), and GNOME Shell's extension, which the user enables.
install(FILES ${dist}/glimmerkin-pointer.js DESTINATION ${CMAKE_INSTALL_DATADIR}/glimmerkin)
# One extension.js cannot serve both: GNOME Shell 45 and later load it as an ES module, 43 and 44
# (Debian 12) with imports. The package holds the form of the Shell it is built for.
option(GLIMMERKIN_GNOME_SHELL_MODULES "The GNOME Shell extension for GNOME 45 and later (ES modules)" OFF)
if(GLIMMERKIN_GNOME_SHELL_MODULES)
  set(shell_form modules)
  set(shell_versions "\"45\", \"46\", \"47\"")
else()
  set(shell_form imports)
  set(shell_versions "\"43\", \"44\"")
endif()
set(extension ${out}/gnome-shell/glimmerkin@tarvell.net)
set(shell_parts ${dist}/gnome-shell/${shell_form}/head.js ${dist}/gnome-shell/pointer_giver.js.in
    ${dist}/gnome-shell/${shell_form}/tail.js)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${shell_parts})
set(text "")
foreach(part IN LISTS shell_parts)
  file(READ ${part} piece)
  string(APPEND text "${piece}")
endforeach()
file(WRITE ${extension}/extension.js "${text}")
configure_file(${dist}/gnome-shell/metadata.json.in ${extension}/metadata.json @ONLY)
install(FILES ${extension}/extension.js ${extension}/metadata.json
        DESTINATION ${CMAKE_INSTALL_DATADIR}/gnome-shell/extensions/glimmerkin@tarvell.net)
install(FILES ${dist}/${app_id}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${out}/${app_id}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 22 24 32 48 64 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/face/assets/icons/${size}x${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME glimmerkin.png)
endforeach()
install(FILES ${out}/glimmerkin.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${dist}/copyright ${out}/changelog.gz DESTINATION ${docdir})
