# Compresses IN to OUT as gzip -9n does, without a name or a time in the
# header, so the same page always gives the same bytes. Run with cmake -P.
execute_process(COMMAND gzip -9n -c ${IN} OUTPUT_FILE ${OUT}.tmp
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUT}.tmp)
  message(FATAL_ERROR "gzip -9n ${IN} failed: ${status}")
endif()
file(RENAME ${OUT}.tmp ${OUT})
