# Fails when a source file includes a header of a layer above its own, when Qt is
# included outside the desktop program, or a system header (POSIX, Win32) outside util's
# sources. Run as: cmake -DSRC_DIR=<src> -P CheckLayers.cmake
cmake_minimum_required(VERSION 3.20)

if(NOT SRC_DIR)
  message(FATAL_ERROR "CheckLayers.cmake needs -DSRC_DIR=<the src folder>")
endif()

# The layers each folder may include, its own among them.
set(allowed_util util)
set(allowed_archive util archive)
set(allowed_legacy util legacy)
set(allowed_render util archive render)
set(allowed_convert util archive legacy render convert)
set(allowed_cli util archive legacy render convert cli)
set(allowed_app util archive legacy render convert app)
set(layers util archive legacy render convert cli app)
# What differs between POSIX and Windows lives in util alone, and there in its sources: no
# util header but win32.h includes a system header or one private to those sources.
set(system_headers "^(unistd|fcntl|pwd|grp|dirent|iconv|signal|csignal|poll|dlfcn|process|io|direct|windows|shellapi|shlobj|winbase|winnt|winsock2|ws2tcpip)\\.h$|^csignal$|^(sys|arpa|netinet)/|^util/(win32|fileutil_internal)\\.h$")

set(faults "")
foreach(layer IN LISTS layers)
  file(GLOB files "${SRC_DIR}/${layer}/*.h" "${SRC_DIR}/${layer}/*.cpp")
  foreach(file IN LISTS files)
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*)[\">].*$" "\\1" header "${line}")
      string(REGEX MATCH "^[A-Za-z_]+/" target "${header}")
      string(REGEX REPLACE "/$" "" target "${target}")
      if(target AND target IN_LIST layers AND NOT target IN_LIST allowed_${layer})
        string(APPEND faults "\n  ${file}: ${layer} may not include ${header}")
      endif()
      if(NOT layer STREQUAL "util" AND header MATCHES "${system_headers}")
        string(APPEND faults "\n  ${file}: only util may include system headers (${header})")
      endif()
      if(layer STREQUAL "util" AND file MATCHES "\\.h$" AND NOT file MATCHES "/win32\\.h$"
         AND header MATCHES "${system_headers}")
        string(APPEND faults "\n  ${file}: only util's sources may include ${header}")
      endif()
      if(NOT layer STREQUAL "app" AND header MATCHES "^Q[A-Za-z]*(/|$)")
        string(APPEND faults "\n  ${file}: only app may include Qt (${header})")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "Includes against the layer order "
                      "util <- {archive, legacy} <- render <- convert <- {cli, app}:${faults}")
endif()
