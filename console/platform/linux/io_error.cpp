#include "console/platform/io_error.h"

#include <cerrno>
#include <cstring>

namespace quilm {

bool IoError::not_found() const { return code == ENOENT; }

std::string IoError::text() const {
  if (code == 0) return description;
  char buffer[256];
  // GNU strerror_r: thread-safe (the loader thread words its own errors), and it
  // returns the message, which need not be in the buffer.
  std::string message = strerror_r(code, buffer, sizeof buffer);
  while (!message.empty() && (message.back() == ' ' || message.back() == '\t' ||
                              message.back() == '\n' || message.back() == '\r')) {
    message.pop_back();
  }
  message += " (os error ";
  message += std::to_string(code);
  message += ')';
  return message;
}

}  // namespace quilm
