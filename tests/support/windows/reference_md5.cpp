// The writer's reference digest on Windows: the system's own MD5 (CNG), still independent
// of the codec's.
#include <windows.h>
#include <bcrypt.h>

#include <limits>
#include <stdexcept>

#include "tests/support/cartridge_writer.h"

namespace quilm::test {

Md5Digest reference_md5(ByteView data) {
  if (data.size() > std::numeric_limits<ULONG>::max()) throw std::runtime_error("MD5 input too large");
  BCRYPT_ALG_HANDLE md5 = nullptr;
  if (BCryptOpenAlgorithmProvider(&md5, BCRYPT_MD5_ALGORITHM, nullptr, 0) < 0) {
    throw std::runtime_error("BCryptOpenAlgorithmProvider MD5 failed");
  }
  Md5Digest out{};
  const NTSTATUS status = BCryptHash(md5, nullptr, 0, const_cast<PUCHAR>(reinterpret_cast<const UCHAR*>(data.data())),
                                     static_cast<ULONG>(data.size()), out.data(), static_cast<ULONG>(out.size()));
  BCryptCloseAlgorithmProvider(md5, 0);
  if (status < 0) throw std::runtime_error("BCryptHash MD5 failed");
  return out;
}

}  // namespace quilm::test
