/* Preloaded into a tool (LD_PRELOAD), this refuses every watch instance, as a
 * host does whose per-user limit of instances is used up, so that a build can
 * be timed against itself with the watch refused. */
#define _GNU_SOURCE
#include <errno.h>

int inotify_init1(int flags) {
  (void)flags;
  errno = EMFILE;
  return -1;
}

int inotify_init(void) {
  errno = EMFILE;
  return -1;
}
