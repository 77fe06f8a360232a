// Test support: a file system of one kind, made in an image file and mounted
// for one test, so that a tool runs on the time stamps that kind keeps. It is
// unmounted, and its loop device detached, when the object goes, however the
// test ended. Only root may mount: a test that mounts first skips with
// SKIP_UNLESS_MOUNTABLE() (skips.h).
#pragma once

#include <string>

namespace MountedImage {

enum class Kind {
  ext4_whole_seconds,  // ext4 of 128-byte inodes, which keep whole seconds
  exfat_fuse,          // exFAT through exfat-fuse on a loop device
};

const char* name(Kind kind);

class Mount {
 public:
  explicit Mount(Kind kind);
  ~Mount();
  Mount(const Mount&) = delete;
  Mount& operator=(const Mount&) = delete;

  // Empty once mounted; otherwise what went wrong.
  const std::string& failure() const { return failure_; }
  // The mounted directory, writable by every user.
  const std::string& root() const { return root_; }

 private:
  std::string directory_;  // holds the image and the mount point
  std::string root_;
  std::string device_;  // the loop device, when one was attached here
  bool mounted_ = false;
  std::string failure_;
};

// Runs `command` in the shell, its standard error with its output. Empty on
// success, else the command and what it wrote; `output`, when given, gets
// what it wrote either way.
std::string shell(std::string command, std::string* output = nullptr);

}  // namespace MountedImage
