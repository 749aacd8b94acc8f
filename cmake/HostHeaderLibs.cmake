# CLI11 and nlohmann/json for a cross-build: both are header-only, so the build machine's
# packaged headers serve any target. Only their own folders are copied into the build
# tree: putting the build machine's /usr/include on the target's include path would mix
# its C library headers into the target's.
function(zumelto_host_header_lib target header_dir)
  if(TARGET ${target})
    return()
  endif()
  if(NOT EXISTS /usr/include/${header_dir})
    message(FATAL_ERROR "/usr/include/${header_dir} not found: install its Debian package")
  endif()
  set(copy ${CMAKE_BINARY_DIR}/host-headers)
  file(COPY /usr/include/${header_dir} DESTINATION ${copy})
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${copy})
endfunction()

zumelto_host_header_lib(CLI11::CLI11 CLI)
zumelto_host_header_lib(nlohmann_json::nlohmann_json nlohmann)
