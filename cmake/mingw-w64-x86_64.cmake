# Cross-compiling for 64-bit Windows with mingw-w64 (the posix thread model,
# as Debian's g++-mingw-w64-x86-64-posix gives it):
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The programs are linked -static, so that they need no DLL of the compiler
# (libwinpthread-1.dll, libstdc++-6.dll) beside them. When Wine is installed
# the tests run under it; tests/windows/run-under-wine.sh runs them with
# one Wine server for the whole run.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(RAVELO_MINGW_PREFIX x86_64-w64-mingw32)
find_program(CMAKE_CXX_COMPILER NAMES ${RAVELO_MINGW_PREFIX}-g++-posix ${RAVELO_MINGW_PREFIX}-g++ REQUIRED)
find_program(CMAKE_C_COMPILER NAMES ${RAVELO_MINGW_PREFIX}-gcc-posix ${RAVELO_MINGW_PREFIX}-gcc)
find_program(CMAKE_RC_COMPILER NAMES ${RAVELO_MINGW_PREFIX}-windres)

# Headers and libraries come from the cross environment only; programs
# (the build's own tools) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${RAVELO_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

find_program(RAVELO_WINE NAMES wine)
if(RAVELO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${RAVELO_WINE})
endif()
