/* An empty program, built twice: with and without libmgba linked, so that the
 * benchmark can time what loading the library costs a process at start. */
#ifdef WITH_MGBA
#include <mgba/flags.h>
#include <mgba/core/log.h>
#endif

int main(void) {
#ifdef WITH_MGBA
  /* One real reference, so the linker keeps the library. */
  mLogSetDefaultLogger(0);
#endif
  return 0;
}
