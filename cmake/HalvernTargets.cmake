# Flags shared by every library that ends up inside the plug-in module.
# The module throws no exceptions and exports nothing but its entry points.
function(halvern_module_code target)
  target_compile_options(${target} PRIVATE -fno-exceptions -fvisibility=hidden -fvisibility-inlines-hidden)
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
endfunction()
