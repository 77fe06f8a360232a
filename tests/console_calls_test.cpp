// Standard output that takes a write only in part, seen from below the
// platform layer: this executable is linked with writev wrapped, so the
// first gathered write that the library makes can be cut short the way a
// pipe or terminal may cut it.
#include <gtest/gtest.h>
#include <sys/uio.h>

#include <algorithm>
#include <string>

#include "byte_assertions.h"
#include "console.h"
#include "redirect.h"

extern "C" {
ssize_t __real_writev(int descriptor, const struct iovec* pieces, int count);
ssize_t __wrap_writev(int descriptor, const struct iovec* pieces, int count);
}

namespace {

// Bytes the next writev may take; -1 for all it is given.
long accepted_by_next_writev = -1;
int writev_calls = 0;

}  // namespace

ssize_t __wrap_writev(int descriptor, const struct iovec* pieces, int count) {
  ++writev_calls;
  if (accepted_by_next_writev < 0) return __real_writev(descriptor, pieces, count);
  // Hand the host only the first bytes, as a short write would take them.
  iovec shortened[2];
  int used = 0;
  auto left = static_cast<std::size_t>(accepted_by_next_writev);
  accepted_by_next_writev = -1;
  for (int index = 0; index < count && index < 2 && left > 0; ++index) {
    std::size_t taken = std::min(left, pieces[index].iov_len);
    shortened[used++] = {pieces[index].iov_base, taken};
    left -= taken;
  }
  return __real_writev(descriptor, shortened, used);
}

namespace {

TEST(ConsoleCalls, AWriteTakenInPartStillDeliversTheRest) {
  for (long accepted = 1; accepted <= 5; ++accepted) {
    SCOPED_TRACE(testing::Message() << accepted << " of 6 bytes taken by the first write");
    Redirect::Output output;
    writev_calls = 0;
    accepted_by_next_writev = accepted;
    Console::write_line("abcd");
    Console::write_line("next");
    EXPECT_GE(writev_calls, 1) << "the line and its end were not written together";
    EXPECT_TRUE(SameBytes("abcd\r\nnext\r\n", output.taken()));
  }
}

}  // namespace
