#include "mounted_image.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace MountedImage {
namespace {

// Big enough for the thousands of entries a listing race needs.
constexpr const char* kImageSize = "64M";

// Runs `command` in the shell; empty on success, else what it wrote.
std::string shell(const std::string& command, std::string* output = nullptr) {
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return "popen failed: " + command;
  std::string written;
  char buffer[512];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    written.append(buffer, got);
  }
  int status = ::pclose(pipe);
  if (output != nullptr) *output = written;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  return command + ": " + (written.empty() ? "failed" : written);
}

std::string in_quotes(const std::string& text) { return "'" + text + "'"; }

}  // namespace

const char* name(Kind kind) {
  return kind == Kind::ext4_whole_seconds ? "ext4 of whole seconds" : "exFAT through exfat-fuse";
}

std::string why_no_mount() {
  return ::geteuid() == 0 ? std::string() : "only root may mount the file-system images";
}

Mount::Mount(Kind kind) {
  char directory[] = "/tmp/mounted-XXXXXX";
  if (::mkdtemp(directory) == nullptr) {
    failure_ = "no directory for the image";
    return;
  }
  directory_ = directory;
  std::string image = directory_ + "/image";
  root_ = directory_ + "/mount";
  std::filesystem::create_directory(root_);
  failure_ = shell("truncate -s " + std::string(kImageSize) + " " + in_quotes(image));
  if (!failure_.empty()) return;
  if (kind == Kind::ext4_whole_seconds) {
    failure_ = shell("mkfs.ext4 -q -F -I 128 -N 16384 " + in_quotes(image));
    if (failure_.empty())
      failure_ = shell("mount -o loop " + in_quotes(image) + " " + in_quotes(root_));
  } else {
    failure_ = shell("mkfs.exfat " + in_quotes(image));
    if (failure_.empty()) failure_ = shell("losetup -f --show " + in_quotes(image), &device_);
    while (!device_.empty() && device_.back() == '\n') device_.pop_back();
    if (!failure_.empty()) device_.clear();
    if (failure_.empty()) {
      failure_ = shell("mount.exfat-fuse -o allow_other,umask=0 " + in_quotes(device_) + " " +
                       in_quotes(root_));
    }
  }
  if (!failure_.empty()) return;
  mounted_ = true;
  failure_ = shell("chmod 0777 " + in_quotes(root_));
}

Mount::~Mount() {
  if (mounted_ && !shell("umount " + in_quotes(root_)).empty())
    shell("umount -l " + in_quotes(root_));
  if (!device_.empty()) shell("losetup -d " + in_quotes(device_));
  if (!directory_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }
}

}  // namespace MountedImage
