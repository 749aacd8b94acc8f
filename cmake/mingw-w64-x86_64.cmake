# Cross-build for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64-posix):
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The posix thread model gives std::thread and std::mutex. The programs run under wine.
#
# Built alone, the programs link the C and C++ runtimes statically and need no DLL beside
# them. Built with a Qt for Windows (ZUMELTO_SHARED_RUNTIME=ON, chain-loaded by Qt's
# qt-cmake), they use the shared runtime Qt's DLLs use, so that one process holds one C++
# runtime, shipped beside the programs (libstdc++-6.dll, libgcc_s_seh-1.dll,
# libwinpthread-1.dll).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ZUMELTO_MINGW_PREFIX x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${ZUMELTO_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZUMELTO_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${ZUMELTO_MINGW_PREFIX}-windres)

# Target libraries come from the MinGW root only; programs run on the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${ZUMELTO_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(NOT ZUMELTO_SHARED_RUNTIME)
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
endif()
# GCC 12 warns falsely about std::string's operator+ once it is inlined at -O2 (GCC bug
# 105329); the Windows build shows it where Debian's native GCC 12 does not.
set(CMAKE_CXX_FLAGS_INIT "-Wno-restrict")
# Test discovery and ctest run the programs through wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
