# Copies the shipped codeset files into the program's config folder, keeping every file that is
# already there: the user's own codesets are never overwritten by a build.
file(MAKE_DIRECTORY "${DEST}")
file(GLOB shipped "${SRC}/*")
foreach(path IN LISTS shipped)
  get_filename_component(name "${path}" NAME)
  if(NOT EXISTS "${DEST}/${name}")
    file(COPY "${path}" DESTINATION "${DEST}")
  endif()
endforeach()
