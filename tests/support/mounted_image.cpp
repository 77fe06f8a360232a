/*
 * Builds a small file system by running the system's own command-line tools through shell. The
 * constructor goes step by step and keeps the first failure as text instead of throwing it, so the
 * object is complete and its destructor runs. `mounted_`, `device_` and `directory_` record how
 * far it got, and the destructor undoes just that.
 */
#include "mounted_image.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string_view>

namespace MountedImage {
namespace {

// Big enough for the thousands of entries a listing race needs.
constexpr std::string_view kTruncate = "truncate -s 64M";

// The words of a command line, each of `paths` in single quotes.
std::string command_line(std::string_view words, std::initializer_list<std::string_view> paths) {
  // Nothing is escaped, so a path must hold no single quote. The words "umount" and the path
  // /tmp/a give: umount '/tmp/a'.
  std::string line(words);
  for (std::string_view path : paths) {
    line.append(" '").append(path).append("'");
  }
  return line;
}

}  // namespace

const char* name(Kind kind) {
  return kind == Kind::ext4_whole_seconds ? "ext4 of whole seconds" : "exFAT through exfat-fuse";
}

Mount::Mount(Kind kind) {
  char directory[] = "/tmp/mounted-XXXXXX";
  if (::mkdtemp(directory) == nullptr) {
    failure_ = "no directory for the image";
    return;
  }
  directory_ = directory;
  std::string image = directory_;
  image.append("/image");
  root_ = directory_;
  root_.append("/mount");
  std::filesystem::create_directory(root_);
  failure_ = shell(command_line(kTruncate, {image}));
  if (!failure_.empty()) return;
  if (kind == Kind::ext4_whole_seconds) {
    // -F lets mkfs work on a plain file, and -N sets the inode count, which limits how many
    // entries fit.
    failure_ = shell(command_line("mkfs.ext4 -q -F -I 128 -N 16384", {image}));
    if (failure_.empty()) failure_ = shell(command_line("mount -o loop", {image, root_}));
  } else {
    failure_ = shell(command_line("mkfs.exfat", {image}));
    if (failure_.empty()) failure_ = shell(command_line("losetup -f --show", {image}), &device_);
    while (!device_.empty() && device_.back() == '\n') device_.pop_back();
    // On failure `device_` holds the error text of losetup, which the destructor must not take for
    // a device.
    if (!failure_.empty()) device_.clear();
    if (failure_.empty()) {
      failure_ = shell(command_line("mount.exfat-fuse -o allow_other,umask=0", {device_, root_}));
    }
  }
  if (!failure_.empty()) return;
  // Set before the chmod, so that a failure there still leads to an unmount. The chmod has to
  // follow the mount to reach the mounted root, not the directory it covers.
  mounted_ = true;
  failure_ = shell(command_line("chmod 0777", {root_}));
}

Mount::~Mount() {
  // The order matters: the loop device is in use until the unmount, and remove_all would otherwise
  // descend into the mounted files. A busy mount is detached lazily.
  if (mounted_ && !shell(command_line("umount", {root_})).empty()) {
    shell(command_line("umount -l", {root_}));
  }
  if (!device_.empty()) shell(command_line("losetup -d", {device_}));
  if (!directory_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }
}

std::string shell(std::string command, std::string* output) {
  std::string shown = command;
  command.append(" 2>&1");
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return shown.append(": popen failed");
  std::string written;
  char buffer[512];
  // Reads to the end before pclose, as a command blocked on a full pipe would not exit.
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    written.append(buffer, got);
  }
  int status = ::pclose(pipe);
  if (output != nullptr) *output = written;
  // Death by a signal counts as failure too. A command that fails silently, such as false, gives
  // "false: failed".
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  return shown.append(": ").append(written.empty() ? "failed" : written);
}

}  // namespace MountedImage
