# `cmake -DBUILD=<build folder> -DSTAGE=<folder> -DPREFIX=<prefix> -P Stage.cmake`: installs the
# build into STAGE as `DESTDIR=STAGE cmake --install BUILD --prefix PREFIX` does, after emptying it.
file(REMOVE_RECURSE "${STAGE}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env "DESTDIR=${STAGE}" ${CMAKE_COMMAND} --install "${BUILD}"
          --prefix "${PREFIX}"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
