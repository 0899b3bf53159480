# zstd's decoder, built from Debian's source package with every legacy frame format
# (0.1 to 0.7) enabled. Debian's binary library reads legacy frames only from 0.5 on.
# Only decompression is compiled; the library is linked statically.
set(QUILM_ZSTD_SOURCE_DIR "${PROJECT_SOURCE_DIR}/.cache/zstd/src" CACHE PATH
    "Unpacked zstd source (scripts/install-deps puts it there)")
if(NOT EXISTS "${QUILM_ZSTD_SOURCE_DIR}/lib/zstd.h")
  message(FATAL_ERROR "zstd source not found in ${QUILM_ZSTD_SOURCE_DIR}: run scripts/install-deps")
endif()
set(_zl "${QUILM_ZSTD_SOURCE_DIR}/lib")
file(GLOB _zstd_legacy "${_zl}/legacy/*.c")
file(GLOB _zstd_decompress "${_zl}/decompress/*.c")
set(_zstd_sources
  "${_zl}/common/debug.c"
  "${_zl}/common/entropy_common.c"
  "${_zl}/common/error_private.c"
  "${_zl}/common/fse_decompress.c"
  "${_zl}/common/xxhash.c"
  "${_zl}/common/zstd_common.c"
  ${_zstd_decompress}
  ${_zstd_legacy})
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64" AND NOT QUILM_SANITIZE)
  list(APPEND _zstd_sources "${_zl}/decompress/huf_decompress_amd64.S")
  set(_zstd_asm_def "")
else()
  set(_zstd_asm_def ZSTD_DISABLE_ASM)
endif()
add_library(quilm_zstd STATIC ${_zstd_sources})
target_include_directories(quilm_zstd SYSTEM PUBLIC "${_zl}" PRIVATE "${_zl}/common" "${_zl}/legacy")
target_compile_definitions(quilm_zstd PUBLIC ZSTD_LEGACY_SUPPORT=1 PRIVATE ZSTD_MULTITHREAD=0 ${_zstd_asm_def}
  XXH_NAMESPACE=QUILM_ZSTD_)
set_target_properties(quilm_zstd PROPERTIES POSITION_INDEPENDENT_CODE ON C_EXTENSIONS ON)
# Third-party code: built with its own warnings left alone.
target_compile_options(quilm_zstd PRIVATE -w)
