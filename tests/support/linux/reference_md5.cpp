// The writer's reference digest on Linux: OpenSSL's MD5.
#include <openssl/evp.h>

#include <stdexcept>

#include "tests/support/cartridge_writer.h"

namespace quilm::test {

Md5Digest reference_md5(ByteView data) {
  Md5Digest out{};
  unsigned int size = 0;
  if (EVP_Digest(data.data(), data.size(), out.data(), &size, EVP_md5(), nullptr) != 1 || size != out.size()) {
    throw std::runtime_error("OpenSSL MD5 failed");
  }
  return out;
}

}  // namespace quilm::test
