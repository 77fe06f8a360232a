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

/* Directories listed in this run, each with every name it held: as the
 * tools and boardcheck list each directory once a run, a lookup takes a
 * directory's names from its first listing. */
enum { most_listed = 8 };
static struct {
  char path[path_capacity];
  char* names; /* each ended by a NUL */
  size_t size;
} listed_directories[most_listed];
static int listed_count;
static int list_once;
static int one_match_only; /* boardcheck reports several matches as a problem */

static void keep_name(char** names, size_t* size, size_t* capacity, const char* name) {
  size_t length = strlen(name) + 1;
  if (*size + length > *capacity) {
    if (!list_once) stop("too many entries of one name", name);
    *capacity = *capacity * 2 + length + 256;
    *names = realloc(*names, *capacity);
    if (*names == NULL) stop("out of memory", NULL);
  }
  memcpy(*names + *size, name, length);
  *size += length;
}

/* The names of `listed` equal to `component` under case folding (in
 * boardcheck's mode every name but "." and ".."), read once with no watch
 * after its stamps are looked at; from the run's first listing of it in
 * boardcheck's mode. */
static const char* names_of(const char* listed, const char* component, size_t length,
                            size_t* size) {
  for (int at = 0; list_once && at < listed_count; ++at) {
    if (strcmp(listed_directories[at].path, listed) == 0) {
      *size = listed_directories[at].size;
      return listed_directories[at].names;
    }
  }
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
  static char matching[16 * name_capacity];
  char* names = list_once ? NULL : matching;
  size_t capacity = list_once ? 0 : sizeof matching;
  *size = 0;
  for (;;) {
    errno = 0;
    struct dirent* entry = readdir(listing);
    if (entry == NULL) {
      if (errno != 0) stop_on_error("readdir", listed);
      break;
    }
    const char* name = entry->d_name;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
    if (!list_once && !equal_folded(name, component, length)) continue;
    keep_name(&names, size, &capacity, name);
  }
  if (closedir(listing) != 0) stop_on_error("closedir", listed);
  if (list_once) {
    if (listed_count == most_listed) stop("too many directories", listed);
    strcpy(listed_directories[listed_count].path, listed);
    listed_directories[listed_count].names = names;
    listed_directories[listed_count++].size = *size;
  }
  return names;
}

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
    size_t size;
    const char* names = names_of(listed, component, length, &size);
    enum { most_matches = 16 };
    char matches[most_matches][name_capacity];
    int match_count = 0;
    for (const char* name = names; name < names + size; name += strlen(name) + 1) {
      if (!equal_folded(name, component, length)) continue;
      if (strlen(name) >= name_capacity) stop("an entry name too long", name);
      if (match_count == most_matches) stop("too many entries of one name", name);
      strcpy(matches[match_count++], name);
    }
    if (one_match_only && match_count > 1) stop("several entries match", board_path);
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

/* boardcheck's report of an intact board: the five lookups, each directory
 * listed once; the text file only sized; the other four read through in
 * pieces of 64 KiB, the headers and the list checked as boardcheck checks
 * them; a line per file, then "no problems". A problem boardcheck would
 * report (a record cut short, several entries of one name, a header naming
 * blocks beyond the text file or more than a million of them, an overlong
 * length byte, a lone LF, a list of an odd number of lines, an overlong line,
 * bytes behind the end-of-file byte) is beyond the floor. */
enum { check_piece = 64 * 1024, header_length = 256, many_blocks = 1000000 };
static unsigned char piece[check_piece];

/* `bytes` as boardcheck shows a name: each byte outside printable ASCII as \xHH. */
static size_t shown(const char* bytes, char* text) {
  static const char digits[] = "0123456789abcdef";
  size_t length = 0;
  for (; *bytes != '\0'; ++bytes) {
    unsigned char value = (unsigned char)*bytes;
    if (value >= 0x20 && value < 0x7F) {
      text[length++] = (char)value;
    } else {
      text[length++] = '\\';
      text[length++] = 'x';
      text[length++] = digits[value >> 4];
      text[length++] = digits[value & 0xF];
    }
  }
  return length;
}

struct header_check {
  long long text_blocks;
  unsigned char partial[header_length];
  size_t partial_count;
};

static void check_header(const struct header_check* check, const unsigned char* header) {
  long long first = int32_at(header, 103), last = int32_at(header, 107);
  if (first <= last && (last - first + 1 > many_blocks || last > check->text_blocks))
    stop("a header names blocks boardcheck reports", NULL);
  if (header[0] > 40 || header[41] > 40 || header[111] > 50)
    stop("a header has an overlong length byte", NULL);
}

static void feed_headers(struct header_check* check, const unsigned char* bytes, size_t count) {
  while (count > 0) {
    if (check->partial_count == 0 && count >= header_length) {
      check_header(check, bytes);
      bytes += header_length;
      count -= header_length;
      continue;
    }
    size_t taken = header_length - check->partial_count;
    if (taken > count) taken = count;
    memcpy(check->partial + check->partial_count, bytes, taken);
    check->partial_count += taken;
    bytes += taken;
    count -= taken;
    if (check->partial_count == header_length) {
      check_header(check, check->partial);
      check->partial_count = 0;
    }
  }
}

struct list_check {
  long long lines, line_length;
  int in_line, after_carriage_return, ended;
};

static void end_list_line(struct list_check* check) {
  if (check->line_length > longest_line) stop("a list line is overlong", NULL);
  check->in_line = 0;
  check->line_length = 0;
}

static void feed_list(struct list_check* check, const unsigned char* bytes, size_t count) {
  for (size_t at = 0; at < count; ++at) {
    unsigned char byte = bytes[at];
    if (check->ended) stop("bytes lie behind the end-of-file byte", NULL);
    if (check->after_carriage_return) {
      check->after_carriage_return = 0;
      if (byte == '\n') continue;
    }
    if (byte == 0x1A) {
      check->ended = 1;
      if (check->in_line) end_list_line(check);
      continue;
    }
    if (!check->in_line) {
      check->in_line = 1;
      ++check->lines;
    }
    if (byte == '\r') {
      check->after_carriage_return = 1;
      end_list_line(check);
      continue;
    }
    if (byte == '\n') stop("a line end is an LF alone", NULL);
    ++check->line_length;
  }
}

enum { ignored, headers, list };

/* Reads `host` through, feeding each piece to the check of `kind`; its size. */
static long long read_through(const char* host, int kind, void* check) {
  int file = open_checked(host, O_RDONLY);
  long long size = 0;
  for (;;) {
    ssize_t got = read_checked(file, piece, sizeof piece);
    if (got == 0) break;
    if (kind == headers) feed_headers(check, piece, (size_t)got);
    if (kind == list) feed_list(check, piece, (size_t)got);
    size += got;
  }
  close_checked(file);
  return size;
}

/* "PATH: found as HOST, " and `count` `unit`s (of `length` bytes), one write. */
static void write_found(const char* path, const char* host, long long count, const char* unit,
                        long long length) {
  char line[3 * path_capacity];
  size_t at = (size_t)snprintf(line, sizeof line, "%s: found as ", path);
  at += shown(host, line + at);
  at += (size_t)snprintf(line + at, sizeof line - at, ", %lld %s%s", count, unit,
                         count == 1 ? "" : "s");
  if (length != 0) at += (size_t)snprintf(line + at, sizeof line - at, " of %lld bytes", length);
  line[at++] = '\n';
  write_text(line, at);
}

static void write_record_file(const char* path, const char* host, long long size, const char* unit,
                              long long length) {
  if (size % length != 0) stop("a record file ends inside a record", path);
  write_found(path, host, size / length, unit, length);
}

static int boardcheck(void) {
  list_once = 1;
  one_match_only = 1;
  char texts[path_capacity], areas[path_capacity], header_file[path_capacity],
      list_file[path_capacity], marks[path_capacity];
  resolve("MESSAGES\\1.TX", texts);
  int file = open_checked(texts, O_RDONLY);
  struct stat status;
  if (fstat(file, &status) != 0) stop_on_error("fstat", texts);
  close_checked(file);
  long long text_size = (long long)status.st_size;
  struct header_check header_check = {(text_size + 127) / 128, {0}, 0};

  resolve("msgareas.bbs", areas);
  write_record_file("msgareas.bbs", areas, read_through(areas, ignored, NULL), "record", 68);
  resolve("messages\\1.MES", header_file);
  long long header_size = read_through(header_file, headers, &header_check);
  if (header_check.partial_count != 0) {
    memset(header_check.partial + header_check.partial_count, 0,
           header_length - header_check.partial_count);
    check_header(&header_check, header_check.partial);
  }
  write_record_file("messages\\1.MES", header_file, header_size, "record", header_length);
  write_record_file("MESSAGES\\1.TX", texts, text_size, "block", 128);
  resolve("areas\\farea1.bbs", list_file);
  struct list_check list_check = {0, 0, 0, 0, 0};
  read_through(list_file, list, &list_check);
  if (list_check.in_line) end_list_line(&list_check);
  if (list_check.lines % 2 != 0) stop("the list has an odd number of lines", NULL);
  write_found("areas\\farea1.bbs", list_file, list_check.lines / 2, "area", 0);
  resolve("messages\\1.usr", marks);
  write_record_file("messages\\1.usr", marks, read_through(marks, ignored, NULL), "record", 10);
  write_text("no problems\n", 12);
  _exit(0);
}

int main(int argc, char** argv) {
  set_signals();
  if (argc != 2) {
    fprintf(stderr, "usage: floor markshow|boardshow|postview|dirshow|boardcheck\n");
    return 2;
  }
  tool = argv[1];
  list_once = 1;
  if (strcmp(tool, "markshow") == 0) return markshow();
  if (strcmp(tool, "boardshow") == 0) return boardshow();
  if (strcmp(tool, "postview") == 0) return postview();
  if (strcmp(tool, "dirshow") == 0) return dirshow();
  if (strcmp(tool, "boardcheck") == 0) return boardcheck();
  fprintf(stderr, "floor: no tool named %s\n", tool);
  return 2;
}
