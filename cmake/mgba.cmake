# mGBA, built from Debian's source package (scripts/install-deps unpacks it into .cache/mgba)
# as a static library with only the GBA core: no debuggers, scripting, Game Boy core or media
# libraries. Every target (console, tests, benches, fuzzers) links this one build through the
# imported target `mgba`.
include(ExternalProject)

set(QUILM_MGBA_SOURCE_DIR "${PROJECT_SOURCE_DIR}/.cache/mgba/src" CACHE PATH
    "Unpacked mGBA source (scripts/install-deps puts it there)")
if(NOT EXISTS "${QUILM_MGBA_SOURCE_DIR}/include/mgba/core/core.h")
  message(FATAL_ERROR "mGBA source not found in ${QUILM_MGBA_SOURCE_DIR}: run scripts/install-deps")
endif()

# Hardening costs nothing measurable in the frame loop. Sanitizer and fuzzer builds
# instrument the core too, so that what a hostile ROM or state does inside it is seen.
set(_mgba_c_flags "-fstack-protector-strong")
if(CMAKE_BUILD_TYPE STREQUAL "Release")
  string(APPEND _mgba_c_flags " -D_FORTIFY_SOURCE=2")
endif()
if(QUILM_SANITIZE MATCHES "address")
  string(APPEND _mgba_c_flags " -fsanitize=address -fno-omit-frame-pointer")
elseif(QUILM_SANITIZE MATCHES "thread")
  string(APPEND _mgba_c_flags " -fsanitize=thread")
endif()
if(QUILM_FUZZ)
  string(APPEND _mgba_c_flags " -fsanitize=fuzzer-no-link")
  if(NOT QUILM_SANITIZE MATCHES "address")
    string(APPEND _mgba_c_flags " -fsanitize=address -fno-omit-frame-pointer")
  endif()
endif()
# Loading a ROM checksums all of it with CRC-32. mGBA's own loop goes byte by byte (about
# 50 ms for a 16 MiB ROM, between a loaded cartridge and its first frame); HAVE_CRC32 makes
# it take zlib's, about five times faster. (USE_ZLIB would also want the vendored minizip
# that Debian's source leaves out.)
find_package(ZLIB)
if(ZLIB_FOUND)
  string(APPEND _mgba_c_flags " -DHAVE_CRC32")
endif()
if(QUILM_WINDOWS_DEPS)
  # The cross build's inih header (the toolchain's own flags are replaced by these).
  string(APPEND _mgba_c_flags " -isystem ${QUILM_WINDOWS_DEPS}/include")
endif()
set(QUILM_MGBA_C_FLAGS "${_mgba_c_flags}" CACHE STRING "Extra C flags for the mGBA build" FORCE)

set(_mgba_build "${PROJECT_BINARY_DIR}/mgba")
set(_mgba_lib "${_mgba_build}/libmgba.a")
if(CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(_mgba_config Debug)
else()
  set(_mgba_config Release)
endif()

ExternalProject_Add(mgba_build
  SOURCE_DIR "${QUILM_MGBA_SOURCE_DIR}"
  BINARY_DIR "${_mgba_build}"
  CMAKE_ARGS
    -G Ninja
    -DCMAKE_BUILD_TYPE=${_mgba_config}
    -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}
    -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
    -DQUILM_WINDOWS_DEPS=${QUILM_WINDOWS_DEPS}
    -DCMAKE_C_FLAGS=${QUILM_MGBA_C_FLAGS}
    -DCMAKE_POSITION_INDEPENDENT_CODE=ON
    -DSKIP_GIT=ON
    -DLIBMGBA_ONLY=ON -DBUILD_STATIC=ON -DBUILD_SHARED=OFF
    -DM_CORE_GBA=ON -DM_CORE_GB=OFF
    -DUSE_DEBUGGERS=OFF -DUSE_EDITLINE=OFF -DUSE_GDB_STUB=OFF
    -DENABLE_SCRIPTING=OFF -DUSE_LUA=OFF -DUSE_FFMPEG=OFF -DUSE_ZLIB=OFF -DUSE_MINIZIP=OFF
    -DUSE_PNG=OFF -DUSE_LIBZIP=OFF -DUSE_LZMA=OFF -DUSE_SQLITE3=OFF -DUSE_ELF=OFF
    -DUSE_DISCORD_RPC=OFF -DUSE_EPOXY=OFF -DBUILD_GL=OFF -DBUILD_GLES2=OFF -DBUILD_GLES3=OFF
    -DBUILD_LTO=OFF
  # Without a ceiling mGBA's version script would stamp this project's commit into it.
  BUILD_COMMAND ${CMAKE_COMMAND} -E env "GIT_CEILING_DIRECTORIES=${QUILM_MGBA_SOURCE_DIR}/.."
    ${CMAKE_COMMAND} --build "${_mgba_build}" --target mgba
  BUILD_BYPRODUCTS "${_mgba_lib}"
  INSTALL_COMMAND ""
  USES_TERMINAL_BUILD ON)

# The generated flags header (feature switches) must come before the source's headers.
file(MAKE_DIRECTORY "${_mgba_build}/include")
add_library(mgba STATIC IMPORTED GLOBAL)
set_target_properties(mgba PROPERTIES IMPORTED_LOCATION "${_mgba_lib}")
target_include_directories(mgba SYSTEM INTERFACE
  "${_mgba_build}/include" "${QUILM_MGBA_SOURCE_DIR}/include")
find_package(Threads REQUIRED)
if(WIN32)
  # mGBA's Windows file and path code; libssp for its stack protector and fortified calls.
  target_link_libraries(mgba INTERFACE -l:libinih.a Threads::Threads shlwapi ole32 uuid ssp)
else()
  target_link_libraries(mgba INTERFACE -l:libinih.a Threads::Threads m)
endif()
if(ZLIB_FOUND)
  target_link_libraries(mgba INTERFACE ZLIB::ZLIB)
endif()
add_dependencies(mgba mgba_build)
