/* The battery-save file on POSIX systems. */
#include "save_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int open_save_file(const char* utf8_path, bool* not_regular) {
  *not_regular = false;
  /* O_NONBLOCK: a FIFO or a device must not hold the start of the game (it changes
   * nothing for a regular file). O_NOCTTY: a terminal never becomes ours. */
  int fd = open(utf8_path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) {
    /* A folder, or a socket, cannot be opened at all; nothing was opened to race with. */
    struct stat st;
    *not_regular = (errno == EISDIR || errno == ENXIO) && stat(utf8_path, &st) == 0 && !S_ISREG(st.st_mode);
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *not_regular = true;
    close(fd);
    return -1;
  }
  return fd;
}
