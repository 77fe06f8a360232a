// Test support: a case that cannot hold on some host skips at its first
// line, with the fact of the host as its reason, so that where a case runs is
// decided beside it:
//
//   SKIP_ON_WINDOWS("the board holds a symbolic link");
//
// The facts: the tests run on Windows; in a cross build (Windows or another
// Linux target); under an emulator (qemu-user), which
// runs each program in an address space of its own making; in a sanitized
// build; unprivileged, not as root, and so unable to mount a file-system
// image (mounted_image.h); and what the host lacks for the case.
#pragma once

#include <gtest/gtest.h>

#include "host.h"

namespace HostFacts {

#ifdef _WIN32
inline constexpr bool kWindows = true;
#else
inline constexpr bool kWindows = false;
#endif

#ifdef BOARDTOOLS_EMULATED
inline constexpr bool kEmulated = true;
#else
inline constexpr bool kEmulated = false;
#endif

#ifdef BOARDTOOLS_CROSS_BUILD
inline constexpr bool kCrossBuild = true;
#else
inline constexpr bool kCrossBuild = false;
#endif

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

}  // namespace HostFacts

// Each skips the running case when its fact holds, with `reason` (a string
// literal) after the fact.
#define BOARDTOOLS_SKIP_IF(fact, reason) \
  if (!(fact)) {                         \
  } else                                 \
    GTEST_SKIP() << reason
#define SKIP_ON_WINDOWS(reason) BOARDTOOLS_SKIP_IF(HostFacts::kWindows, "Windows: " reason)
#define SKIP_WHEN_EMULATED(reason) \
  BOARDTOOLS_SKIP_IF(HostFacts::kEmulated, "under an emulator: " reason)
#define SKIP_WHEN_SANITIZED(reason) \
  BOARDTOOLS_SKIP_IF(HostFacts::kSanitized, "a sanitized build: " reason)
#define SKIP_WHEN_UNPRIVILEGED(reason) \
  BOARDTOOLS_SKIP_IF(!Host::runs_as_root(), "not run as root: " reason)
// Skips a case that mounts a file-system image.
#define SKIP_UNLESS_MOUNTABLE() SKIP_WHEN_UNPRIVILEGED("only root may mount the file-system images")

// `missing` (a std::string) names what the host lacks, or is empty.
#define SKIP_WHEN_MISSING(missing, reason) \
  BOARDTOOLS_SKIP_IF(!(missing).empty(), "missing " << (missing) << ": " reason)
