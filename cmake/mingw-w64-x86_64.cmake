# Cross-compiling for Windows x64 with Debian's mingw-w64 (posix threads).
# QUILM_WINDOWS_DEPS names the folder the Windows dependencies are installed into
# (scripts/build-windows builds them there): headers, static libraries, pkg-config files.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${_mingw}-windres)
set(CMAKE_ASM_NASM_COMPILER nasm)

# try_compile projects re-read this file without the cache: hand the folder on.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUILM_WINDOWS_DEPS)
if(NOT QUILM_WINDOWS_DEPS AND DEFINED ENV{QUILM_WINDOWS_DEPS})
  set(QUILM_WINDOWS_DEPS "$ENV{QUILM_WINDOWS_DEPS}")
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${_mingw} ${QUILM_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(QUILM_WINDOWS_DEPS)
  # Libraries named plainly (isal, inih) are found in the folder; its headers are system
  # headers, as /usr/include is for the Linux build.
  set(CMAKE_C_FLAGS_INIT "-isystem ${QUILM_WINDOWS_DEPS}/include")
  set(CMAKE_CXX_FLAGS_INIT "-isystem ${QUILM_WINDOWS_DEPS}/include")
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-L${QUILM_WINDOWS_DEPS}/lib")
  set(ENV{PKG_CONFIG_LIBDIR} "${QUILM_WINDOWS_DEPS}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()
# One self-contained .exe: the C and C++ runtimes and winpthreads linked in, so it
# imports only the system's DLLs.
string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -static")
