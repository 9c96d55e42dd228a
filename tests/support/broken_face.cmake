# Run as a script: copies the window description and the six face pictures
# into OUT_DIR with face 3 cut to half its length.
file(MAKE_DIRECTORY ${OUT_DIR}/ui ${OUT_DIR}/faces)
file(COPY ${SOURCE_DIR}/ui/Form1.form DESTINATION ${OUT_DIR}/ui)
foreach(i 1 2 4 5 6)
  file(COPY ${SOURCE_DIR}/faces/face${i}.jpg DESTINATION ${OUT_DIR}/faces)
endforeach()
file(SIZE ${SOURCE_DIR}/faces/face3.jpg size)
math(EXPR half "${size} / 2")
execute_process(COMMAND head -c ${half} ${SOURCE_DIR}/faces/face3.jpg
                OUTPUT_FILE ${OUT_DIR}/faces/face3.jpg RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "could not write the cut face 3")
endif()
