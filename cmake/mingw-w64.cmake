# Cross build for 64-bit Windows with mingw-w64 (the posix thread model, for std::thread
# and std::mutex), linked statically so the executables need no DLLs beside them.
# Test executables run under Wine: ctest and gtest_discover_tests go through
# CMAKE_CROSSCOMPILING_EMULATOR, which gives Wine a private prefix in the build directory.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TESSALOOM_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TESSALOOM_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TESSALOOM_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TESSALOOM_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TESSALOOM_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

find_program(TESSALOOM_WINE NAMES wine wine64)
find_program(TESSALOOM_ENV env)
if(TESSALOOM_WINE AND TESSALOOM_ENV)
  # Wine's Recycle Bin is the trash of $XDG_DATA_HOME: the tests' one is in the prefix.
  set(CMAKE_CROSSCOMPILING_EMULATOR
      ${TESSALOOM_ENV} WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES=mscoree,mshtml=
          WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix
          XDG_DATA_HOME=${CMAKE_BINARY_DIR}/wineprefix/data ${TESSALOOM_WINE})
endif()
