# Cross build of a 32-bit Windows console program with the Debian MinGW-w64 toolchain
# (package g++-mingw-w64-i686). The -win32 compiler variant uses native Windows threads, so a
# static link pulls in no pthread library.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(MINGW_PREFIX i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
