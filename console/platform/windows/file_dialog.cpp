// The system's open-file dialog (IFileOpenDialog), modal to the console's window.
#include "console/platform/file_dialog.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <windows.h>
#include <shobjidl.h>

#include <algorithm>

namespace quilm {
namespace {

// Converts UTF-8 to UTF-16 in two passes, the first asking only for the length; a failed
// conversion (size 0) gives an empty string.
std::wstring wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(std::max(size, 0)), L'\0');
  if (size > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), size);
  return out;
}

// The owner's HWND, or null when there is no window or it is not a Windows one;
// SDL_GetWindowWMInfo needs info.version filled by SDL_VERSION first.
HWND native_window(SDL_Window* window) {
  if (window == nullptr) return nullptr;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_WINDOWS) return nullptr;
  return info.info.win.window;
}

bool com_ready() {
  // The dialog is a single-threaded apartment object; this is the UI thread. Someone else
  // may have joined another apartment first: the dialog is still tried.
  static const bool ready = [] {
    // Runs once, on the first call; a failure stays cached, so every later call gives up at once.
    HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    return SUCCEEDED(result) || result == RPC_E_CHANGED_MODE;
  }();
  return ready;
}

// Releases the held COM pointer on every way out of the scope; copying is refused so that no
// pointer is released twice.
template <class T>
struct Released {
  T* object = nullptr;
  Released() = default;
  Released(const Released&) = delete;
  Released& operator=(const Released&) = delete;
  ~Released() {
    if (object != nullptr) object->Release();
  }
};

}  // namespace

std::optional<std::filesystem::path> open_native_file_dialog(
    SDL_Window* owner, const std::string& filter_name, std::span<const std::string_view> extensions) {
  if (!com_ready()) return std::nullopt;
  Released<IFileOpenDialog> dialog;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog.object)))) {
    return std::nullopt;
  }
  FILEOPENDIALOGOPTIONS options = 0;
  if (SUCCEEDED(dialog.object->GetOptions(&options))) {
    // Only existing file-system files are accepted, so that GetDisplayName with SIGDN_FILESYSPATH
    // below can give a path.
    dialog.object->SetOptions(options | FOS_FORCEFILESYSTEM | FOS_FILEMUSTEXIST | FOS_PATHMUSTEXIST);
  }
  // Windows matches patterns without regard to case.
  std::wstring patterns;
  // One filter entry for all extensions, e.g. "gba" and "gb" give "*.gba;*.gb".
  for (std::string_view extension : extensions) {
    if (!patterns.empty()) patterns += L';';
    patterns += L"*." + wide(extension);
  }
  std::wstring name = wide(filter_name);
  // The spec points into name and patterns, which must outlive SetFileTypes and Show.
  COMDLG_FILTERSPEC filter{name.c_str(), patterns.c_str()};
  dialog.object->SetFileTypes(1, &filter);

  // Cancelled or closed: HRESULT_FROM_WIN32(ERROR_CANCELLED).
  if (FAILED(dialog.object->Show(native_window(owner)))) return std::nullopt;
  Released<IShellItem> item;
  if (FAILED(dialog.object->GetResult(&item.object))) return std::nullopt;
  wchar_t* picked = nullptr;
  if (FAILED(item.object->GetDisplayName(SIGDN_FILESYSPATH, &picked)) || picked == nullptr) return std::nullopt;
  // The path copies the text before CoTaskMemFree releases the shell's buffer.
  std::filesystem::path path(picked);
  CoTaskMemFree(picked);
  return path;
}

}  // namespace quilm
