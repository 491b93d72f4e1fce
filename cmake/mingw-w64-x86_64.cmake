# Cross build for 64-bit Windows with Debian's MinGW-w64 (posix threads:
# std::thread and std::mutex work). The libraries built by scripts/windows
# live in VARN_WINDOWS_PREFIX (given on the command line or through the
# environment); zlib comes from libz-mingw-w64-dev.
#   cmake -S . -B build-windows/varn -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DVARN_WINDOWS_PREFIX=$PWD/build-windows/prefijo
# The desktop program also needs VARN_WINDOWS_QT (the cross-built Qt) and the
# machine's own Qt for its tools: -DQT_HOST_PATH=/usr
# -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_triple}-windres)
set(CMAKE_AR ${_triple}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${_triple}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT VARN_WINDOWS_PREFIX AND DEFINED ENV{VARN_WINDOWS_PREFIX})
  set(VARN_WINDOWS_PREFIX $ENV{VARN_WINDOWS_PREFIX})
endif()
# The cross-built Qt of the desktop program (VARN_WINDOWS_QT, optional): its
# own prefix, searched like the libraries'.
if(NOT VARN_WINDOWS_QT AND DEFINED ENV{VARN_WINDOWS_QT})
  set(VARN_WINDOWS_QT $ENV{VARN_WINDOWS_QT})
endif()
# Passed on to try_compile projects, which read this file again.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VARN_WINDOWS_PREFIX VARN_WINDOWS_QT)

set(CMAKE_FIND_ROOT_PATH /usr/${_triple} ${VARN_WINDOWS_PREFIX} ${VARN_WINDOWS_QT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config looks only at the prefix's own .pc files, never the host's.
set(ENV{PKG_CONFIG_LIBDIR} "${VARN_WINDOWS_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
set(ENV{PKG_CONFIG_PATH} "")

# Programs run on the build machine through Wine (gtest_discover_tests,
# try_run); static runtime, so the .exe needs no MinGW DLL beside it. The
# desktop build, whose Qt DLLs use MinGW's runtime DLLs, overrides this with
# an empty CMAKE_EXE_LINKER_FLAGS so that one runtime serves the process.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
