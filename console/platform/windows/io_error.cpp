// Windows: `code` is a system error code (GetLastError), worded by FormatMessageW.
#include "console/platform/io_error.h"

#include <windows.h>

namespace quilm {

// Codes that mean the named file, folder, drive or network share does not exist.
bool IoError::not_found() const {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return true;
    default:
      return false;
  }
}

std::string IoError::text() const {
  // Code 0 marks an error made here, such as out of memory, whose words are in description.
  if (code == 0) return description;
  wchar_t* buffer = nullptr;
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string message;
  if (length > 0 && buffer != nullptr) {
    int size = WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    if (size > 0) {
      message.resize(static_cast<std::size_t>(size));
      WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), message.data(), size, nullptr, nullptr);
    }
  }
  if (buffer != nullptr) LocalFree(buffer);
  // System messages may end in a line break, stripped so that the code follows on the same line.
  while (!message.empty() && (message.back() == ' ' || message.back() == '\t' ||
                              message.back() == '\n' || message.back() == '\r')) {
    message.pop_back();
  }
  // With no words from the system, e.g. code 1234 gives "unknown error (os error 1234)".
  if (message.empty()) message = "unknown error";
  message += " (os error ";
  message += std::to_string(code);
  message += ')';
  return message;
}

}  // namespace quilm
