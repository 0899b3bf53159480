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

# The console's own patches to mGBA (cmake/mgba-patches, each opening with why) go into
# the unpacked source once, the way Debian's own patches did, so every build made from it
# (release, sanitizers, fuzzers, Windows) carries them. A copy of each applied patch is
# kept in the tree: when the set changes, the old ones are taken back out first.
find_program(QUILM_PATCH_PROGRAM patch REQUIRED)
file(GLOB _mgba_patches "${CMAKE_CURRENT_LIST_DIR}/mgba-patches/*.patch")
list(SORT _mgba_patches)
set(_mgba_applied_dir "${QUILM_MGBA_SOURCE_DIR}/.quilm-patches")
function(_mgba_patch patch_file)
  execute_process(COMMAND "${QUILM_PATCH_PROGRAM}" -p1 -s -N ${ARGN} -i "${patch_file}"
    WORKING_DIRECTORY "${QUILM_MGBA_SOURCE_DIR}" RESULT_VARIABLE _rc OUTPUT_VARIABLE _out
    ERROR_VARIABLE _out)
  set(_patch_rc ${_rc} PARENT_SCOPE)
  set(_patch_out "${_out}" PARENT_SCOPE)
endfunction()
file(LOCK "${QUILM_MGBA_SOURCE_DIR}/.quilm-patches.lock" GUARD FILE TIMEOUT 600)
file(GLOB _mgba_applied "${_mgba_applied_dir}/*.patch")
list(SORT _mgba_applied)
set(_mgba_same TRUE)
list(LENGTH _mgba_applied _n_applied)
list(LENGTH _mgba_patches _n_patches)
if(NOT _n_applied EQUAL _n_patches)
  set(_mgba_same FALSE)
endif()
foreach(_old IN LISTS _mgba_applied)
  get_filename_component(_name "${_old}" NAME)
  set(_new "${CMAKE_CURRENT_LIST_DIR}/mgba-patches/${_name}")
  if(NOT EXISTS "${_new}")
    set(_mgba_same FALSE)
  else()
    file(SHA256 "${_old}" _h_old)
    file(SHA256 "${_new}" _h_new)
    if(NOT _h_old STREQUAL _h_new)
      set(_mgba_same FALSE)
    endif()
  endif()
endforeach()
if(NOT _mgba_same)
  list(REVERSE _mgba_applied)
  foreach(_old IN LISTS _mgba_applied)
    _mgba_patch("${_old}" -R)
    if(_patch_rc)
      message(FATAL_ERROR "Could not take ${_old} back out of the mGBA source:\n${_patch_out}"
        "Unpack it afresh: rm -rf ${QUILM_MGBA_SOURCE_DIR}; scripts/install-deps")
    endif()
    file(REMOVE "${_old}")
  endforeach()
  file(MAKE_DIRECTORY "${_mgba_applied_dir}")
  foreach(_new IN LISTS _mgba_patches)
    _mgba_patch("${_new}" --dry-run)
    if(_patch_rc)
      # Already in the tree (applied by hand, or by a run that stopped before its record)?
      _mgba_patch("${_new}" -R --dry-run)
      if(_patch_rc)
        message(FATAL_ERROR "${_new} does not apply to the mGBA source:\n${_patch_out}")
      endif()
    else()
      _mgba_patch("${_new}")
      if(_patch_rc)
        message(FATAL_ERROR "${_new} did not apply to the mGBA source:\n${_patch_out}")
      endif()
    endif()
    file(COPY "${_new}" DESTINATION "${_mgba_applied_dir}")
  endforeach()
endif()
file(LOCK "${QUILM_MGBA_SOURCE_DIR}/.quilm-patches.lock" RELEASE)
# Part of mGBA's configure line, so that a build tree rebuilds mGBA when the patches change.
set(_mgba_patch_hash "")
foreach(_p IN LISTS _mgba_patches)
  file(SHA256 "${_p}" _h)
  string(APPEND _mgba_patch_hash "${_h}")
endforeach()
string(SHA256 _mgba_patch_hash "${_mgba_patch_hash}")
string(SUBSTRING "${_mgba_patch_hash}" 0 16 _mgba_patch_hash)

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
    --no-warn-unused-cli -DQUILM_MGBA_PATCHES=${_mgba_patch_hash}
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
