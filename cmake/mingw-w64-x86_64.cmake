# Cross-building for 64-bit Windows with Debian's mingw-w64 (posix threads,
# for std::thread and std::mutex).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ZZ_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZZ_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZZ_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${ZZ_MINGW_PREFIX}-windres)
# The cross root, plus whatever the caller adds (the libxml2 we build).
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${ZZ_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Tests run under wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
