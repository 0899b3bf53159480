// A record's payload, stored or zstd-compressed, to bytes of exactly the declared size.
#include <zstd.h>

#include <memory>
#include <new>

#include "quilm/codec/codec.h"
#include "quilm/codec/huge_pages.h"

namespace quilm {

namespace {

constexpr std::uint8_t METHOD_STORED = 0;
constexpr std::uint8_t METHOD_ZSTD = 1;

constexpr const char* UNKNOWN_METHOD = "unknown compression method";
constexpr const char* SIZE_MISMATCH = "decoded size does not match its header";

struct DctxDeleter {
  void operator()(ZSTD_DCtx* dctx) const { ZSTD_freeDCtx(dctx); }
};

}  // namespace

CodecResult<Bytes> decompress_payload(std::uint8_t method, ByteView payload, std::uint32_t declared_size) {
  if (method != METHOD_STORED && method != METHOD_ZSTD) return Failure{CartridgeError::corrupted(UNKNOWN_METHOD)};

  if (method == METHOD_STORED) {
    if (payload.size() != declared_size) return Failure{CartridgeError::corrupted(SIZE_MISMATCH)};
    Bytes copy = memory::reserved_bytes(payload.size());
    copy.assign(payload.begin(), payload.end());
    return copy;
  }

  // A fresh context per payload, with no dictionary in force.
  std::unique_ptr<ZSTD_DCtx, DctxDeleter> dctx(ZSTD_createDCtx());
  if (!dctx) throw std::bad_alloc();
  if (ZSTD_isError(ZSTD_DCtx_loadDictionary(dctx.get(), nullptr, 0))) throw std::bad_alloc();

  // The output never grows past the declared size: a frame that holds more fails.
  Bytes out;
  std::uint8_t none = 0;  // a valid destination for an empty output, without allocating
  std::uint8_t* dst = &none;
  if (declared_size != 0) {
    out = memory::reserved_bytes(declared_size);
    out.resize(declared_size);
    dst = out.data();
  }
  const std::uint8_t* src = payload.empty() ? &none : payload.data();
  const std::size_t written = ZSTD_decompressDCtx(dctx.get(), dst, declared_size, src, payload.size());
  if (ZSTD_isError(written)) {
    (void)ZSTD_getErrorName(written);  // zstd's own text is never shown
    return Failure{CartridgeError::checksum_mismatch()};
  }
  if (written != declared_size) return Failure{CartridgeError::corrupted(SIZE_MISMATCH)};
  return out;
}

}  // namespace quilm
