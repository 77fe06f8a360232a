// Test support: a board directory seen through a file server, as a board
// kept on another machine is seen, and the same directory underneath, where
// the board software on that machine changes it: sshfs speaking SFTP over a
// socket pair to an sftp-server started for the test (no SSH daemon, no
// network), or bindfs over an ext4 image of whole seconds. Whatever was
// started is ended by its process id and unmounted when the object goes,
// however the test ended; should the test process itself die, its daemons
// are sent SIGTERM and unmount themselves.
#pragma once

#include <sys/types.h>

#include <optional>
#include <ostream>
#include <string>

#include "mounted_image.h"

namespace FileServer {

enum class Kind {
  bindfs_over_ext4_whole_seconds,  // the image underneath, bindfs on top
  sshfs,                           // sshfs with its default caches
  sshfs_without_directory_cache,   // sshfs -o dir_cache=no
};

const char* name(Kind kind);
// Names the kind in test listings.
void PrintTo(Kind kind, std::ostream* out);

// What this host lacks to mount `kind` as root (/dev/fuse, a program), or
// empty when nothing is missing.
std::string what_is_missing(Kind kind);

class Mount {
 public:
  explicit Mount(Kind kind);
  ~Mount();
  Mount(const Mount&) = delete;
  Mount& operator=(const Mount&) = delete;

  // Empty once mounted; otherwise what went wrong.
  const std::string& failure() const { return failure_; }
  // The directory as the file server's client sees it, where the tools run.
  const std::string& root() const { return root_; }
  // The same directory on the server's side, writable by every user.
  const std::string& underneath() const { return underneath_; }

 private:
  std::string directory_;  // holds everything but the image
  std::string root_;
  std::string underneath_;
  std::optional<MountedImage::Mount> image_;
  pid_t server_ = -1;  // sshfs's sftp-server
  pid_t daemon_ = -1;  // the file system's daemon, in the foreground
  bool mounted_ = false;
  std::string failure_;
};

// Another program that renames `name` to `other` and back, as fast as it
// can, in `directory`, from start() until stop(): the file always exists
// under one of the two names. stop() leaves it under `name`.
class RenameLoop {
 public:
  RenameLoop(const std::string& directory, const std::string& name, const std::string& other);
  ~RenameLoop() { stop(); }
  RenameLoop(const RenameLoop&) = delete;
  RenameLoop& operator=(const RenameLoop&) = delete;

  void start();
  // Ends the loop and waits for it; false when the file was under neither
  // name afterwards.
  bool stop();

 private:
  std::string name_;
  std::string other_;
  pid_t child_ = -1;
};

// Another program that exchanges the directories `one` and `other` (each
// then stands under the other's name), as fast as it can, from start() until
// stop(). `marker` is an entry that only `other` holds when the loop starts.
class ExchangeLoop {
 public:
  ExchangeLoop(const std::string& one, const std::string& other, const std::string& marker);
  ~ExchangeLoop() { stop(); }
  ExchangeLoop(const ExchangeLoop&) = delete;
  ExchangeLoop& operator=(const ExchangeLoop&) = delete;

  void start();
  // Ends the loop, waits for it, and puts each directory back under its own
  // name; false when neither held the marker afterwards.
  bool stop();

 private:
  std::string one_;
  std::string other_;
  std::string marker_;
  pid_t child_ = -1;
};

}  // namespace FileServer
