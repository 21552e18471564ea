# cmake -DGZIP=gzip -DINPUT=FILE -DOUTPUT=FILE.gz -P gzip.cmake
# Compresses FILE as Debian wants manual pages and changelogs: gzip -9, with neither the file's
# name nor its time in the header (-n), so the same text always gives the same bytes.
execute_process(COMMAND "${GZIP}" -9n -c "${INPUT}" OUTPUT_FILE "${OUTPUT}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    file(REMOVE "${OUTPUT}")
    message(FATAL_ERROR "gzip failed on ${INPUT}: ${status}")
endif()
