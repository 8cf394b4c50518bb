# `cmake -DIN=<file> -DOUT=<file.gz> -P Gzip.cmake`: compresses IN into OUT as Debian keeps manual
# pages and changelogs: gzip at its best compression, without the file's name or time inside, so
# that every build gives the same bytes.
execute_process(COMMAND gzip -9 -n -c "${IN}" OUTPUT_FILE "${OUT}.part" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE "${OUT}.part")
  message(FATAL_ERROR "gzip could not compress ${IN} (${result}); install gzip")
endif()
file(RENAME "${OUT}.part" "${OUT}")
