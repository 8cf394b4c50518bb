# The manual page pallix-uploader(1), the changelog and the copyright file, installed by
# `cmake --install` (and so into the Debian package): the manual page and the changelog
# gzip-compressed.
set(PALLIX_DOCS ${PROJECT_SOURCE_DIR}/docs)

# The manual page and the changelog name the version they belong to; a version change without
# them is a build error, not a package that says one version and is another.
file(STRINGS ${PALLIX_DOCS}/changelog PALLIX_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT PALLIX_CHANGELOG_TOP MATCHES "^pallix-uploader \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "docs/changelog begins with \"${PALLIX_CHANGELOG_TOP}\": its first entry "
                      "must be the one of version ${PROJECT_VERSION}")
endif()
file(STRINGS ${PALLIX_DOCS}/pallix-uploader.1 PALLIX_MAN_TITLE REGEX "^\\.TH ")
if(NOT PALLIX_MAN_TITLE MATCHES "\"pallix\\\\-uploader ${PROJECT_VERSION}\"")
  message(FATAL_ERROR "docs/pallix-uploader.1 has the title line \"${PALLIX_MAN_TITLE}\": it "
                      "must name version ${PROJECT_VERSION}")
endif()

set(PALLIX_DOCS_OUT ${CMAKE_BINARY_DIR}/docs)
set(PALLIX_COMPRESSED)
foreach(document pallix-uploader.1 changelog)
  add_custom_command(
    OUTPUT ${PALLIX_DOCS_OUT}/${document}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PALLIX_DOCS_OUT}
    COMMAND ${CMAKE_COMMAND} -DIN=${PALLIX_DOCS}/${document} -DOUT=${PALLIX_DOCS_OUT}/${document}.gz
            -P ${PROJECT_SOURCE_DIR}/cmake/Gzip.cmake
    DEPENDS ${PALLIX_DOCS}/${document} ${PROJECT_SOURCE_DIR}/cmake/Gzip.cmake
    VERBATIM)
  list(APPEND PALLIX_COMPRESSED ${PALLIX_DOCS_OUT}/${document}.gz)
endforeach()
add_custom_target(pallix-documents ALL DEPENDS ${PALLIX_COMPRESSED})

install(FILES ${PALLIX_DOCS_OUT}/pallix-uploader.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PALLIX_DOCS_OUT}/changelog.gz ${PALLIX_DOCS}/copyright
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/pallix-uploader)
