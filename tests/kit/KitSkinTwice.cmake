# Runs the kit's skin generator twice into fresh folders and fails unless both runs, and the copy
# the build made, hold the same bytes.
#   cmake -DGENERATOR=... -DFONTS=<folder of the baked kit fonts> -DWORK=<scratch folder> -P KitSkinTwice.cmake
file(REMOVE_RECURSE "${WORK}")
foreach(run one two)
  file(MAKE_DIRECTORY "${WORK}/${run}")
  execute_process(COMMAND "${GENERATOR}" "${WORK}/${run}" "${FONTS}/kit-font.png" "${FONTS}/kit-font-small.png"
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the generator failed: ${status}")
  endif()
endforeach()
foreach(name kit.json kit.atlas kit.png)
  foreach(other "${WORK}/two/${name}" "${FONTS}/${name}")
    execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${WORK}/one/${name}" "${other}"
      RESULT_VARIABLE differ)
    if(NOT differ EQUAL 0)
      message(FATAL_ERROR "${name} differs from ${other}")
    endif()
  endforeach()
endforeach()
file(REMOVE_RECURSE "${WORK}")
message(STATUS "same bytes on every run")
