/* The floor of the benchmarks: one run of a tool, done in plain C with the
 * same system calls in the same order (the same board-path lookup, opens,
 * reads, seeks, writes and signal settings), so that what a tool costs beyond
 * it is the cost of its own code and runtime. Its one argument names the tool.
 *
 * It answers to intact boards only and takes none of the tools' failure
 * paths: every call it makes is checked, and where a tool would take another
 * path (a file missing or of the wrong kind, a directory it cannot list, a
 * read that fails, a write that falls short) it stops with a message on
 * standard error and status 3, which no tool ever gives. */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

enum {
  path_capacity = 4096,
  name_capacity = 256,
  longest_answer = 254,
  piece_size = 256,
  longest_line = 32767,
  beyond_the_floor = 3
};

static const char* tool = "floor";

static _Noreturn void stop(const char* what, const char* about) {
  fprintf(stderr, "floor of %s: %s%s%s%s; this board is beyond the floor\n", tool, what,
          about ? " (" : "", about ? about : "", about ? ")" : "");
  _exit(beyond_the_floor);
}

static _Noreturn void stop_on_error(const char* what, const char* about) {
  const char* reason = strerror(errno);
  char text[path_capacity + 128];
  snprintf(text, sizeof text, "%s%s%s", about ? about : "", about ? ": " : "", reason);
  stop(what, text);
}

/* Standard output: each call handing over all of its bytes. */
static void write_pieces(const char* first, size_t first_length, const char* second,
                         size_t second_length) {
  ssize_t written;
  if (first_length != 0 && second_length != 0) {
    struct iovec pieces[2] = {{(void*)first, first_length}, {(void*)second, second_length}};
    written = writev(STDOUT_FILENO, pieces, 2);
  } else if (first_length != 0) {
    written = write(STDOUT_FILENO, first, first_length);
  } else if (second_length != 0) {
    written = write(STDOUT_FILENO, second, second_length);
  } else {
    return;
  }
  if (written < 0) stop_on_error("a write to standard output failed", NULL);
  if ((size_t)written != first_length + second_length)
    stop("standard output took a write only in part", NULL);
}

static _Noreturn void end_quietly(int signal_number) {
  (void)signal_number;
  _exit(1);
}

/* Set first, as the tools set them before main: SIGPIPE and SIGXFSZ ignored;
 * the profiling and virtual timers a parent left disarmed and a pending
 * SIGPROF or SIGXCPU discarded; SIGXCPU ending the run with status 1; the run
 * ended at once when the CPU time used is at or past a finite soft CPU-time
 * limit; under a finite hard limit, the profiling timer armed to end the run
 * with status 1 100 ms before it, on the clock the limit counts; then SIGXCPU
 * and SIGPROF unblocked. */
static void set_signals(void) {
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = SIG_IGN;
  if (sigaction(SIGPIPE, &action, NULL) != 0 || sigaction(SIGXFSZ, &action, NULL) != 0)
    stop_on_error("sigaction", NULL);
  struct itimerval disarmed;
  memset(&disarmed, 0, sizeof disarmed);
  if (setitimer(ITIMER_PROF, &disarmed, NULL) != 0 ||
      setitimer(ITIMER_VIRTUAL, &disarmed, NULL) != 0)
    stop_on_error("setitimer", NULL);
  if (sigaction(SIGPROF, &action, NULL) != 0 || sigaction(SIGXCPU, &action, NULL) != 0)
    stop_on_error("sigaction", NULL);
  action.sa_handler = end_quietly;
  if (sigaction(SIGXCPU, &action, NULL) != 0) stop_on_error("sigaction", NULL);
  struct rlimit limit;
  if (getrlimit(RLIMIT_CPU, &limit) != 0) stop_on_error("getrlimit", NULL);
  if (limit.rlim_cur != RLIM_INFINITY) {
    struct timespec used;
    /* The process's profiling clock (CPUCLOCK_PROF of the calling process). */
    if (clock_gettime((clockid_t)(~0u << 3), &used) != 0) stop_on_error("clock_gettime", NULL);
    if (limit.rlim_cur <= 1000000000 && used.tv_sec >= (time_t)limit.rlim_cur) _exit(1);
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max <= 1000000000) {
      long long left = (long long)limit.rlim_max * 1000000 - 100000 -
                       (long long)used.tv_sec * 1000000 - used.tv_nsec / 1000;
      if (left < 1) left = 1;
      if (sigaction(SIGPROF, &action, NULL) != 0) stop_on_error("sigaction", NULL);
      struct itimerval timer;
      memset(&timer, 0, sizeof timer);
      timer.it_value.tv_sec = (time_t)(left / 1000000);
      timer.it_value.tv_usec = (suseconds_t)(left % 1000000);
      if (setitimer(ITIMER_PROF, &timer, NULL) != 0) stop_on_error("setitimer", NULL);
    }
  }
  sigset_t cpu_limit;
  sigemptyset(&cpu_limit);
  sigaddset(&cpu_limit, SIGXCPU);
  sigaddset(&cpu_limit, SIGPROF);
  if (sigprocmask(SIG_UNBLOCK, &cpu_limit, NULL) != 0) stop_on_error("sigprocmask", NULL);
}

static void write_text(const char* text, size_t length) {
  if (length != 0) write_pieces(text, length, NULL, 0);
}
static void write_line(const char* text, size_t length) { write_pieces(text, length, "\r\n", 2); }
static void write_label(const char* label, const char* value, size_t length) {
  write_text(label, strlen(label));
  write_line(value, length);
}

/* One keyboard line, a byte a read, its first longest_answer bytes kept; then
 * CR LF; then its number, wrapped to 16 bits as the tools parse it. */
static int read_answer(void) {
  char line[longest_answer];
  size_t length = 0;
  for (;;) {
    unsigned char byte;
    ssize_t got = read(STDIN_FILENO, &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK) break;
    if (got < 0) stop("standard input is non-blocking", NULL);
    if (got == 0) {
      /* The tools ask whether a terminal in non-canonical mode is behind it. */
      struct termios modes;
      if (tcgetattr(STDIN_FILENO, &modes) == 0 && (modes.c_lflag & ICANON) == 0)
        stop("standard input is a terminal in non-canonical mode", NULL);
      break;
    }
    if (byte == '\r' || byte == '\n') break;
    if (length < sizeof line) line[length++] = (char)byte;
  }
  write_text("\r\n", 2);
  size_t at = 0;
  while (at < length && line[at] == ' ') ++at;
  int negative = at < length && line[at] == '-';
  if (negative) ++at;
  uint32_t value = 0;
  while (at < length && line[at] >= '0' && line[at] <= '9')
    value = value * 10u + (uint32_t)(line[at++] - '0');
  if (negative) value = 0u - value;
  return (int16_t)(uint16_t)(value & 0xFFFFu);
}

static char fold(char byte) { return byte >= 'A' && byte <= 'Z' ? (char)(byte + 32) : byte; }

static int equal_folded(const char* name, const char* component, size_t length) {
  if (strlen(name) != length) return 0;
  for (size_t i = 0; i < length; ++i) {
    if (fold(name[i]) != fold(component[i])) return 0;
  }
  return 1;
}

/* `directory`/`name` ("" is the working directory) into `path`. */
static void join(const char* directory, const char* name, size_t name_length, char* path) {
  size_t base = strlen(directory);
  if (base + 1 + name_length + 1 > path_capacity) stop("a host path too long", directory);
  memcpy(path, directory, base);
  if (base != 0) path[base++] = '/';
  memcpy(path + base, name, name_length);
  path[base + name_length] = '\0';
}

static int by_bytes(const void* a, const void* b) { return strcmp((const char*)a, (const char*)b); }

/* The host path of a backslash-separated board path, found as the tools find
 * it (common/board_path.h) where every file is there: each directory opened,
 * its stamps looked at, read once with no watch, each entry equal to the
 * component under ASCII case folding collected, then stat'ed in byte order
 * until one is of the kind needed (a directory for an inner component, a
 * regular file for the last), which serves. A component that no entry of the
 * kind needed matches would have the tools prove its absence; such a board is
 * not one the floor stands for. */
static void resolve(const char* board_path, char* host) {
  host[0] = '\0';
  const char* component = board_path;
  for (;;) {
    const char* separator = strchr(component, '\\');
    size_t length = separator ? (size_t)(separator - component) : strlen(component);
    if (length == 0 || memchr(component, '/', length) != NULL)
      stop("a board path no host entry can match", board_path);
    int needed = separator ? S_IFDIR : S_IFREG;
    char directory[path_capacity];
    strcpy(directory, host);
    const char* listed = directory[0] ? directory : ".";
    int descriptor;
    do {
      descriptor = open(listed, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) stop_on_error("open", listed);
    struct stat before;
    if (fstat(descriptor, &before) != 0) stop_on_error("fstat", listed);
    struct timespec seen;
    clock_gettime(CLOCK_MONOTONIC, &seen);
    DIR* listing = fdopendir(descriptor);
    if (listing == NULL) stop_on_error("fdopendir", listed);
    enum { most_matches = 16 };
    char matches[most_matches][name_capacity];
    int match_count = 0;
    for (;;) {
      errno = 0;
      struct dirent* entry = readdir(listing);
      if (entry == NULL) {
        if (errno != 0) stop_on_error("readdir", listed);
        break;
      }
      const char* name = entry->d_name;
      if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
      if (!equal_folded(name, component, length)) continue;
      if (strlen(name) >= name_capacity) stop("an entry name too long", name);
      if (match_count == most_matches) stop("too many entries of one name", name);
      strcpy(matches[match_count++], name);
    }
    if (closedir(listing) != 0) stop_on_error("closedir", listed);
    qsort(matches, (size_t)match_count, name_capacity, by_bytes);
    const char* best = NULL;
    for (int match = 0; match < match_count && best == NULL; ++match) {
      if (match > 0 && strcmp(matches[match], matches[match - 1]) == 0) continue;
      char candidate[path_capacity];
      join(directory, matches[match], strlen(matches[match]), candidate);
      struct stat status;
      if (stat(candidate, &status) == 0 && (status.st_mode & S_IFMT) == (mode_t)needed)
        best = matches[match];
    }
    if (best == NULL) stop("no entry of the kind needed", board_path);
    join(directory, best, strlen(best), host);
    if (!separator) return;
    component = separator + 1;
  }
}

/* Opens without blocking, keeps only a regular file above the standard
 * streams, and turns blocking back on, as the tools do. */
static int open_regular(const char* host, int flags) {
  int file;
  do {
    file = open(host, flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  } while (file < 0 && errno == EINTR);
  if (file < 0) return -errno;
  struct stat status;
  if (fstat(file, &status) != 0) stop_on_error("fstat", host);
  if (!S_ISREG(status.st_mode)) stop("not a regular file", host);
  int mode = fcntl(file, F_GETFL);
  if (mode < 0) stop_on_error("fcntl F_GETFL", host);
  if (fcntl(file, F_SETFL, mode & ~O_NONBLOCK) != 0) stop_on_error("fcntl F_SETFL", host);
  if (file <= STDERR_FILENO) stop("a standard stream is closed", host);
  return file;
}

static int open_checked(const char* host, int flags) {
  int file = open_regular(host, flags);
  if (file < 0) {
    errno = -file;
    stop_on_error("open", host);
  }
  return file;
}

/* For reading only, as the tools open every record file. */
static int open_for_reading(const char* board_path) {
  char host[path_capacity];
  resolve(board_path, host);
  return open_checked(host, O_RDONLY);
}

static void close_checked(int file) {
  if (close(file) != 0) stop_on_error("close", NULL);
}

/* Record `record_number` into `buffer`, read until it is full or the file
 * ends; the bytes not reached keep what they held. */
static void read_record(int file, int32_t record_number, int length, unsigned char* buffer,
                        size_t size) {
  if (record_number <= 0) return;
  off_t offset = ((off_t)record_number - 1) * length;
  size_t done = 0;
  while (done < size) {
    ssize_t got = pread(file, buffer + done, size - done, offset + (off_t)done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) stop_on_error("pread", NULL);
    if (got == 0) break;
    done += (size_t)got;
  }
}

static int32_t int32_at(const unsigned char* buffer, size_t offset) {
  return (int32_t)((uint32_t)buffer[offset] | (uint32_t)buffer[offset + 1] << 8 |
                   (uint32_t)buffer[offset + 2] << 16 | (uint32_t)buffer[offset + 3] << 24);
}

/* The decimal digits of `value` into `text` (at least 12 bytes), "-" before
 * a negative one and `sign_for_positive` (unless 0) before any other. */
static size_t number_text(int32_t value, char sign_for_positive, char* text) {
  char digits[12];
  char* start = digits + sizeof digits;
  uint32_t magnitude = value < 0 ? 0u - (uint32_t)value : (uint32_t)value;
  do {
    *--start = (char)('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) {
    *--start = '-';
  } else if (sign_for_positive) {
    *--start = sign_for_positive;
  }
  size_t length = (size_t)(digits + sizeof digits - start);
  memcpy(text, start, length);
  return length;
}

static size_t counted(const unsigned char* buffer, size_t offset, size_t capacity) {
  return buffer[offset] < capacity ? buffer[offset] : capacity;
}

static int markshow(void) {
  unsigned char record[10] = {0};
  write_line("User record number to check?", 28);
  int number = read_answer();
  int file = open_for_reading("messages\\1.usr");
  read_record(file, number, 10, record, sizeof record);
  close_checked(file);
  char text[12];
  write_label("High Read:       ", text, number_text(int32_at(record, 0), 0, text));
  write_label("Selected?:       ", (const char*)record + 8, 1);
  write_label("Mail Waiting?:   ", (const char*)record + 9, 1);
  _exit(0);
}

static int boardshow(void) {
  unsigned char record[68] = {0};
  write_line("Area Number?", 12);
  int number = read_answer();
  char host[path_capacity];
  resolve("msgareas.bbs", host);
  int file = open_for_reading("msgareas.bbs");
  read_record(file, number, 68, record, sizeof record);
  close_checked(file);
  size_t name = 60;
  while (name > 0 && (record[name - 1] == ' ' || record[name - 1] == '\0')) --name;
  write_label("Area Name:          ", (const char*)record, name);
  char text[12];
  int16_t security = (int16_t)(uint16_t)(record[60] | record[61] << 8);
  write_label("Area Sec Needed:    ", text, number_text(security, 0, text));
  const char* labels[] = {"Private Allowed?:   ", "Forced Private?:    ", "Forced Public?:     ",
                          "Netmail Allowed?:   ", "Ignore Scan Flags?: ", "Forced Netmail?:    "};
  for (int flag = 0; flag < 6; ++flag)
    write_label(labels[flag], (const char*)record + 62 + flag, 1);
  _exit(0);
}

static int postview(void) {
  unsigned char header[256] = {0};
  unsigned char block[128] = {0};
  char host[path_capacity];
  resolve("messages\\1.MES", host);
  write_line("Which Record # in message file?", 31);
  int number = read_answer();
  int header_file = open_for_reading("messages\\1.MES");
  int text_file = open_for_reading("MESSAGES\\1.TX");
  read_record(header_file, number, 256, header, sizeof header);
  close_checked(header_file);
  char text[12];
  write_text("  MESSAGE NUMBER", 16);
  write_pieces(text, number_text(int32_at(header, 187), ' ', text), " \r\n", 3);
  write_label("Message From:    ", (const char*)header + 1, counted(header, 0, 40));
  write_label("Message To:      ", (const char*)header + 42, counted(header, 41, 40));
  write_label("Message Subject: ", (const char*)header + 112, counted(header, 111, 50));
  write_line("", 0);
  int32_t last = int32_at(header, 107);
  for (int32_t number_of_block = int32_at(header, 103); number_of_block <= last;
       ++number_of_block) {
    memset(block, 0, sizeof block);
    read_record(text_file, number_of_block, 128, block, sizeof block);
    size_t length = block[0];
    size_t shown = length < 127 ? length : 127;
    int line_feeds = 0;
    while (length >= 1 && length <= shown && block[length] == 1) {
      ++line_feeds;
      shown = --length;
    }
    write_line((const char*)block + 1, shown);
    for (int written = 0; written < line_feeds; ++written) write_text("\n", 1);
    if (number_of_block == last) break;
  }
  close_checked(text_file);
  _exit(0);
}

static void move_back(int file, size_t count) {
  if (lseek(file, -(off_t)count, SEEK_CUR) < 0) stop_on_error("lseek", NULL);
}

static ssize_t read_checked(int file, unsigned char* buffer, size_t size) {
  ssize_t got;
  do {
    got = read(file, buffer, size);
  } while (got < 0 && errno == EINTR);
  if (got < 0) stop_on_error("read", NULL);
  return got;
}

static int at_end(int file) {
  unsigned char byte;
  if (read_checked(file, &byte, 1) == 0 || byte == 0x1A) return 1;
  move_back(file, 1);
  return 0;
}

/* The next line into `line` (its first longest_line bytes kept), read a piece
 * at a time up to a CR (and the LF behind it), a 0x1A or the end, the
 * position left just behind what the line took. */
static size_t next_line(int file, char* line) {
  unsigned char piece[piece_size];
  size_t length = 0;
  int after_carriage_return = 0;
  for (;;) {
    ssize_t got = read_checked(file, piece, sizeof piece);
    if (got == 0) return length;
    size_t count = (size_t)got, taken = 0;
    if (after_carriage_return) {
      taken = piece[0] == '\n' ? 1 : 0;
    } else {
      while (taken < count && piece[taken] != '\r' && piece[taken] != 0x1A) {
        if (length < longest_line) line[length++] = (char)piece[taken];
        ++taken;
      }
      if (taken == count) continue;
      if (piece[taken] == '\r') {
        ++taken;
        if (taken == count) {
          after_carriage_return = 1;
          continue;
        }
        if (piece[taken] == '\n') ++taken;
      }
    }
    if (taken < count) move_back(file, count - taken);
    return length;
  }
}

static int dirshow(void) {
  static char name[longest_line], access[longest_line];
  size_t name_length = 0, access_length = 0;
  char host[path_capacity];
  resolve("areas\\farea1.bbs", host);
  int list = open_checked(host, O_RDONLY);
  write_line("Area Number?", 12);
  int number = read_answer();
  for (int pass = 1; pass <= number; ++pass) {
    if (at_end(list)) _exit(1);
    name_length = next_line(list, name);
    if (at_end(list)) _exit(1);
    access_length = next_line(list, access);
  }
  const char* comma = memchr(access, ',', access_length);
  size_t security = comma ? (size_t)(comma - access) : access_length;
  size_t path_start = comma ? security + 1 : 0;
  write_label("Area Name:       ", name, name_length);
  write_label("Security Needed: ", access, security);
  write_label("Path:            ", access + path_start, access_length - path_start);
  _exit(0);
}

int main(int argc, char** argv) {
  set_signals();
  if (argc != 2) {
    fprintf(stderr, "usage: floor markshow|boardshow|postview|dirshow\n");
    return 2;
  }
  tool = argv[1];
  if (strcmp(tool, "markshow") == 0) return markshow();
  if (strcmp(tool, "boardshow") == 0) return boardshow();
  if (strcmp(tool, "postview") == 0) return postview();
  if (strcmp(tool, "dirshow") == 0) return dirshow();
  fprintf(stderr, "floor: no tool named %s\n", tool);
  return 2;
}
