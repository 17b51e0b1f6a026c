# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (the POSIX-threads variant, which
# std::thread and oneTBB need). Libraries built for Windows are looked for in
# MARVANE_WINDOWS_PREFIX (see scripts/test-windows) and in the compiler's own folder; programs
# built here run under Wine when CMake or ctest runs them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MARVANE_MINGW_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${MARVANE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MARVANE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MARVANE_MINGW_TRIPLE}-windres)
set(CMAKE_AR /usr/bin/${MARVANE_MINGW_TRIPLE}-gcc-ar-posix)
set(CMAKE_RANLIB /usr/bin/${MARVANE_MINGW_TRIPLE}-gcc-ranlib-posix)

# try_compile projects read this file again; pass the prefix on to them.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MARVANE_WINDOWS_PREFIX)
set(CMAKE_FIND_ROOT_PATH /usr/${MARVANE_MINGW_TRIPLE})
if(MARVANE_WINDOWS_PREFIX)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${MARVANE_WINDOWS_PREFIX})
  list(APPEND CMAKE_PREFIX_PATH ${MARVANE_WINDOWS_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(MARVANE_WINE NAMES wine wine64)
if(MARVANE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MARVANE_WINE})
endif()
