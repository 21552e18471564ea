# Cross build of a 64-bit Windows console program with the Debian MinGW-w64 toolchain
# (package g++-mingw-w64-x86-64). The -win32 compiler variant uses native Windows threads, so a
# static link pulls in no pthread library.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(MINGW_PREFIX x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
