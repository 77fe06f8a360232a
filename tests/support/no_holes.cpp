// Preloaded into a tool: a file system that tells no holes. Every lseek for
// SEEK_DATA or SEEK_HOLE fails with EINVAL, as where the host cannot tell
// them, so a sparse file reads as data throughout; every other lseek is the
// host's.
#include <dlfcn.h>
#include <errno.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

template <typename Seek>
Seek next(const char* name) {
  return reinterpret_cast<Seek>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

off_t lseek(int descriptor, off_t offset, int whence) {
  if (whence == SEEK_DATA || whence == SEEK_HOLE) {
    errno = EINVAL;
    return -1;
  }
  static auto host = next<off_t (*)(int, off_t, int)>("lseek");
  return host(descriptor, offset, whence);
}

off64_t lseek64(int descriptor, off64_t offset, int whence) {
  if (whence == SEEK_DATA || whence == SEEK_HOLE) {
    errno = EINVAL;
    return -1;
  }
  static auto host = next<off64_t (*)(int, off64_t, int)>("lseek64");
  return host(descriptor, offset, whence);
}
}
