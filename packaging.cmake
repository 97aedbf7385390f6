# Installation and the Debian package.
#
#   cmake --install build --prefix /usr/local
#   cd build && cpack -G DEB      # ravelo_<version>_<arch>.deb

# The programs and their manual pages.
install(TARGETS ravelo colorpick ravelo-check ravelo-view RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
set(ravelo_manual_pages ravelo.1 colorpick.1 ravelo-check.1 ravelo-view.1 ravelo.5)

# The manual pages are installed compressed with gzip -9n, as Debian wants
# them (-n keeps the name and time out, so that the package is reproducible).
find_program(GZIP_PROGRAM gzip)
foreach(page IN LISTS ravelo_manual_pages)
  string(REGEX REPLACE ".*\\.([0-9])$" "\\1" section "${page}")
  set(source ${PROJECT_SOURCE_DIR}/docs/${page})
  if(GZIP_PROGRAM)
    set(page_file ${PROJECT_BINARY_DIR}/man/${page}.gz)
    add_custom_command(OUTPUT ${page_file}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
                       COMMAND ${GZIP_PROGRAM} -9n -c ${source} > ${page_file}
                       DEPENDS ${source}
                       COMMENT "Compressing the manual page ${page}"
                       VERBATIM)
    list(APPEND ravelo_compressed_pages ${page_file})
  else()
    set(page_file ${source})
  endif()
  install(FILES ${page_file} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
if(ravelo_compressed_pages)
  add_custom_target(manual_pages ALL DEPENDS ${ravelo_compressed_pages})
endif()

# The Debian package: the programs in /usr/bin, the pages under
# /usr/share/man, the copyright file and the changelog under
# /usr/share/doc/ravelo. Depends is computed from the programs by dpkg-shlibdeps
# (dpkg-dev); the spooler library is only loaded when a report goes to the
# spooler, so it is recommended, not required.
set(CPACK_PACKAGE_NAME ravelo)
set(CPACK_PACKAGE_VENDOR "Ravelo maintainers")
set(CPACK_PACKAGE_CONTACT "Ravelo maintainers <maintainers@ravelo.example>"
    CACHE STRING "Maintainer of the Debian package")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "help compiler, checker, previewer and colour chooser for a text-mode help system")
# The summary is the description's first line; CPack indents the rest and
# marks the empty lines between paragraphs as Debian wants.
set(CPACK_PACKAGE_DESCRIPTION
    "ravelo compiles a help text file, in which each topic begins with a topic
header, into the index file that a text-mode help viewer reads beside it,
and prints the Reference Index report of all topics to a file, a device or
the print spooler.

colorpick chooses the colours of a help window and its highlighted bar on
a sample window in the terminal, and gives them as attribute numbers.

ravelo-check reports the mistakes in a help text file that ravelo accepts
silently, in the file:line:column form that editors read, and prints the
records of any index file.

ravelo-view shows a compiled help file as its reader will see it, from the
index file exactly as the help viewer reads it, in the chosen colours; it
also prints every topic and the menu tree for review.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS libcups2)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

# The copyright file and the changelog, in /usr/share/doc/ravelo as Debian
# wants them. The copyright file is in Debian's machine-readable format and
# made from LICENSE (its notice gives the Copyright field, its text the
# licence's, indented, an empty line as " ."), so that the licence has one
# home. The changelog is compressed as the manual pages are.
set(ravelo_license_file ${PROJECT_SOURCE_DIR}/LICENSE)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ravelo_license_file})
file(READ ${ravelo_license_file} ravelo_license)
string(REGEX MATCH "\nCopyright \\(c\\) ([^\n]+)\n\n(Permission is hereby granted.*)" ravelo_license_parts "${ravelo_license}")
if(NOT ravelo_license_parts)
  message(FATAL_ERROR "LICENSE: no \"Copyright (c) YEAR HOLDER\" line followed by the MIT licence's text")
endif()
set(ravelo_copyright_years_holder "${CMAKE_MATCH_1}")
string(STRIP "${CMAKE_MATCH_2}" ravelo_license_text)
string(REPLACE "\n\n" "\n.\n" ravelo_license_text "${ravelo_license_text}")
string(REPLACE "\n" "\n " ravelo_license_text " ${ravelo_license_text}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${PROJECT_BINARY_DIR}/doc/copyright @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/doc/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The changelog's newest entry is this version: a new version needs its entry.
set(ravelo_changelog ${PROJECT_SOURCE_DIR}/packaging/changelog)
file(STRINGS ${ravelo_changelog} ravelo_changelog_head LIMIT_COUNT 1)
if(NOT ravelo_changelog_head MATCHES "^ravelo \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog: its first entry is not version ${PROJECT_VERSION}")
endif()
if(GZIP_PROGRAM)
  set(ravelo_changelog_file ${PROJECT_BINARY_DIR}/doc/changelog.gz)
  add_custom_command(OUTPUT ${ravelo_changelog_file}
                     COMMAND ${GZIP_PROGRAM} -9n -c ${ravelo_changelog} > ${ravelo_changelog_file}
                     DEPENDS ${ravelo_changelog}
                     COMMENT "Compressing the changelog"
                     VERBATIM)
  add_custom_target(package_changelog ALL DEPENDS ${ravelo_changelog_file})
else()
  set(ravelo_changelog_file ${ravelo_changelog})
endif()
install(FILES ${ravelo_changelog_file} DESTINATION ${CMAKE_INSTALL_DOCDIR})

include(CPack)
