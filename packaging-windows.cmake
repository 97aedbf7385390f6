# The Windows build's package: a zip to unpack anywhere.
#
#   cd build-windows && cpack -G ZIP      # ravelo-<version>-win64.zip
#
# It holds one folder, ravelo-<version>-win64, with the four programs (linked
# -static: they need no DLL beyond the system's), the README, the licence
# when the source has one, and the manual pages as UTF-8 text in doc/, for
# a system without man.
install(TARGETS ravelo ravelo-check colorpick ravelo-view RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
if(EXISTS ${PROJECT_SOURCE_DIR}/LICENSE)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
endif()

# The pages are formatted at build time, by groff or else mandoc, without
# overstriking or escape sequences: plain text. Without either the pages
# are packaged as their sources.
set(ravelo_manual_pages ravelo.1 colorpick.1 ravelo-check.1 ravelo-view.1 ravelo.5)
find_program(GROFF_PROGRAM groff)
find_program(MANDOC_PROGRAM mandoc)
find_program(COL_PROGRAM col)
foreach(page IN LISTS ravelo_manual_pages)
  set(source ${PROJECT_SOURCE_DIR}/docs/${page})
  set(text ${PROJECT_BINARY_DIR}/doc/${page}.txt)
  if(GROFF_PROGRAM)
    set(format ${GROFF_PROGRAM} -man -Tutf8 -P-cbou ${source} > ${text})
  elseif(MANDOC_PROGRAM AND COL_PROGRAM)
    set(format ${MANDOC_PROGRAM} -Tutf8 ${source} | ${COL_PROGRAM} -bx > ${text})
  else()
    install(FILES ${source} DESTINATION doc)
    continue()
  endif()
  add_custom_command(OUTPUT ${text}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/doc
                     COMMAND ${format}
                     DEPENDS ${source}
                     COMMENT "Formatting the manual page ${page} as text"
                     VERBATIM)
  list(APPEND ravelo_page_texts ${text})
  install(FILES ${text} DESTINATION doc)
endforeach()
if(ravelo_page_texts)
  add_custom_target(manual_page_texts ALL DEPENDS ${ravelo_page_texts})
endif()

set(CPACK_PACKAGE_NAME ravelo)
set(CPACK_PACKAGE_VENDOR "Ravelo maintainers")
set(CPACK_PACKAGE_FILE_NAME ravelo-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR ZIP)
include(CPack)
