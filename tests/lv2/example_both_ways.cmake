# The installed halvern renders the example song through the VST 2 module and through the
# LV2 plug-in (found by its URI along LV2_PATH): the two files are the same bytes.
set(ENV{LV2_PATH} "${PREFIX}/lib/lv2")
foreach(args "--block;512" "--block;64;--rate;48000;--program;Monster Pad")
  execute_process(COMMAND ${PREFIX}/bin/halvern render ${SONG} -o ${OUT}/vst2.wav ${args}
                  RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the VST 2 render failed: ${err}")
  endif()
  execute_process(COMMAND ${PREFIX}/bin/halvern render ${SONG} -o ${OUT}/lv2.wav --plugin urn:quillonia:halvern ${args}
                  RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the LV2 render failed: ${err}")
  endif()
  file(SHA256 ${OUT}/vst2.wav vst2)
  file(SHA256 ${OUT}/lv2.wav lv2)
  if(NOT vst2 STREQUAL lv2)
    message(FATAL_ERROR "the renders differ (${args})")
  endif()
endforeach()
