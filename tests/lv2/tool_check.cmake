# The installed halvern reads the installed LV2 plug-in: info by its bundle folder, programs
# (its presets) by its URI.
set(ENV{LV2_PATH} "${PREFIX}/lib/lv2")
set(halvern ${PREFIX}/bin/halvern)
execute_process(COMMAND ${halvern} info --plugin ${PREFIX}/lib/lv2/Halvern.lv2 RESULT_VARIABLE rc OUTPUT_VARIABLE out)
foreach(text "urn:quillonia:halvern" "InstrumentPlugin" "ports:           46" "presets:         33"
        "rate_mode" "atom in (MIDI)" "audio out" "Chip Tune:Step")
  string(FIND "${out}" "${text}" at)
  if(NOT rc EQUAL 0 OR at EQUAL -1)
    message(FATAL_ERROR "halvern info does not show ${text}:\n${out}")
  endif()
endforeach()
execute_process(COMMAND ${halvern} programs --plugin urn:quillonia:halvern RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out MATCHES " 3  Strings 1\n" OR NOT out MATCHES "32  Chip Tune:Step\n")
  message(FATAL_ERROR "halvern programs does not list the presets:\n${out}")
endif()
