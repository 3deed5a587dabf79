# lv2info (lilv-utils) lists the installed plug-in as an instrument with its 46 ports, the
# 33 presets by name, the editor and the features.
set(ENV{LV2_PATH} "${LV2_PATH}:/usr/lib/lv2")
execute_process(COMMAND lv2info urn:quillonia:halvern RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "lv2info failed: ${err}")
endif()
string(REGEX MATCHALL "\n\tPort [0-9]+:" ports "${out}")
list(LENGTH ports port_count)
if(NOT port_count EQUAL 46)
  message(FATAL_ERROR "lv2info lists ${port_count} ports, not 46:\n${out}")
endif()
foreach(text "Class:             Instrument Plugin" "urid#map" "hardRTCapable" "state#interface" "ui#X11UI"
        "Symbol:      wave_type" "Symbol:      rate_mode" "Symbol:      midi_in" "Symbol:      out_right"
        "= \"Rect2\"" "= \"Square\"" "= \"SCC\"" "lv2core#enumeration"
        "[*keep]" "Synth Brass 1" "Strings 1" "Chip Tune:Step")
  string(FIND "${out}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "lv2info does not show ${text}:\n${out}")
  endif()
endforeach()
string(REGEX REPLACE ".*\tPresets: *\n" "" presets "${out}")
string(REGEX REPLACE "\n\n.*" "" presets "${presets}")
string(REGEX MATCHALL "\n" lines "\n${presets}")
list(LENGTH lines preset_count)
if(NOT preset_count EQUAL 33)
  message(FATAL_ERROR "lv2info lists ${preset_count} presets, not 33:\n${presets}")
endif()
# The bundle's descriptions hold to the LV2 vocabularies (lv2_validate, with sordi's
# sord_validate).
file(GLOB ttl ${LV2_PATH}/Halvern.lv2/*.ttl)
execute_process(COMMAND lv2_validate ${ttl} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT "${out}${err}" MATCHES "Found 0 errors")
  message(FATAL_ERROR "lv2_validate finds faults in the bundle:\n${out}${err}")
endif()
