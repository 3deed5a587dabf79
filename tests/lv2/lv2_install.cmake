# Installs the build into a fresh prefix and checks the bundle's files are where LV2 hosts
# look (PREFIX/lib/lv2/Halvern.lv2).
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX} RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()
foreach(f manifest.ttl halvern.ttl presets.ttl halvern_lv2.so)
  if(NOT EXISTS ${PREFIX}/lib/lv2/Halvern.lv2/${f})
    message(FATAL_ERROR "lib/lv2/Halvern.lv2/${f} is not installed")
  endif()
endforeach()
