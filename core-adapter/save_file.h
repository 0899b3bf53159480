#ifndef QUILM_SAVE_FILE_H
#define QUILM_SAVE_FILE_H
/* Opening the battery-save file, the one thing the adapter asks of the operating system. */
#include <stdbool.h>

/* Opens the file at utf8_path for reading and writing, created empty when missing, and
 * returns its descriptor when it is a regular file (links followed). The opened
 * descriptor is what gets checked, so the file cannot change kind in between. Otherwise
 * returns -1, with *not_regular set when the path names something that is not a regular
 * file (a folder, a FIFO, a device...) and clear when it simply could not be opened. */
int open_save_file(const char* utf8_path, bool* not_regular);

#endif
