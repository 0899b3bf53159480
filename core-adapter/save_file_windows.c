/* The battery-save file on Windows: the UTF-8 path as UTF-16, opened in binary mode. */
#include "save_file.h"

#include <fcntl.h>
#include <io.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <windows.h>

int open_save_file(const char* utf8_path, bool* not_regular) {
  *not_regular = false;
  int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8_path, -1, NULL, 0);
  if (length <= 0) {
    return -1;
  }
  wchar_t* path = malloc((size_t) length * sizeof(wchar_t));
  if (!path) {
    return -1;
  }
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8_path, -1, path, length);
  int fd = _wopen(path, _O_RDWR | _O_CREAT | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
  if (fd < 0) {
    /* A folder cannot be opened at all; nothing was opened to race with. */
    DWORD attributes = GetFileAttributesW(path);
    *not_regular = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    free(path);
    return -1;
  }
  free(path);
  /* Device names (NUL, CON, COM1...) open as character devices. */
  struct _stat64 st;
  if (_fstat64(fd, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) {
    *not_regular = true;
    _close(fd);
    return -1;
  }
  return fd;
}
