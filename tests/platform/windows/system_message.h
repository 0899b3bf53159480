#pragma once
// The system's own wording of an error code, asked independently of the console's code, so
// tests can compare what the console shows with what Windows (or Wine) says.
#include <windows.h>

#include <cwctype>
#include <string>

namespace quilm::test {

inline std::string system_message(DWORD code) {
  wchar_t buffer[1024];
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                buffer, 1024, nullptr);
  std::wstring text(buffer, length);
  while (!text.empty() && std::iswspace(text.back())) text.pop_back();
  char utf8[4096];
  int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8, sizeof utf8,
                                 nullptr, nullptr);
  return std::string(utf8, static_cast<std::size_t>(size));
}

}  // namespace quilm::test
