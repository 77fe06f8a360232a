/* The floor of the benchmarks: one run of a tool, done in plain C with the
 * same system calls in the same order (the same board-path lookup, the same
 * reads, seeks and writes), so that what a tool costs beyond it is the cost
 * of its own code and runtime. Its one argument names the tool. It answers to
 * the sample board and to intact boards only: it skips the failure paths. */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

enum { path_capacity = 512, piece_size = 256, longest_line = 32767 };

static int sigpipe_ignored;

static void write_pieces(const char* first, size_t first_length, const char* second,
                         size_t second_length) {
  if (!sigpipe_ignored) {
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &action, NULL);
    sigpipe_ignored = 1;
  }
  if (first_length != 0 && second_length != 0) {
    struct iovec pieces[2] = {{(void*)first, first_length}, {(void*)second, second_length}};
    if (writev(1, pieces, 2) < 0) return;
  } else if (first_length != 0) {
    if (write(1, first, first_length) < 0) return;
  } else if (second_length != 0) {
    if (write(1, second, second_length) < 0) return;
  }
}

static void write_text(const char* text, size_t length) { write_pieces(text, length, NULL, 0); }
static void write_line(const char* text, size_t length) { write_pieces(text, length, "\r\n", 2); }
static void write_label(const char* label, const char* value, size_t length) {
  write_text(label, strlen(label));
  write_line(value, length);
}

static int read_answer(void) {
  char line[254];
  size_t length = 0;
  unsigned char byte;
  while (read(0, &byte, 1) == 1 && byte != '\r' && byte != '\n') {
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

static int equal_folded(const char* a, const char* b, size_t length) {
  if (strlen(a) != length) return 0;
  for (size_t i = 0; i < length; ++i) {
    if (fold(a[i]) != fold(b[i])) return 0;
  }
  return 1;
}

/* The host path of a backslash-separated board path: each component the entry
 * of exactly that name, or else the first in byte order equal to it under
 * case folding; directories checked to be directories. */
static void resolve(const char* board_path, char* host) {
  host[0] = '\0';
  const char* component = board_path;
  for (;;) {
    const char* separator = strchr(component, '\\');
    size_t length = separator ? (size_t)(separator - component) : strlen(component);
    char directory[path_capacity];
    strcpy(directory, host);
    size_t base = strlen(host);
    if (base != 0) host[base++] = '/';
    memcpy(host + base, component, length);
    host[base + length] = '\0';
    struct stat status;
    if (lstat(host, &status) != 0) {
      DIR* listing = opendir(directory[0] ? directory : ".");
      char best[256] = "";
      struct dirent* entry;
      while ((entry = readdir(listing)) != NULL) {
        const char* name = entry->d_name;
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
        if (equal_folded(name, component, length) && (!best[0] || strcmp(name, best) < 0)) {
          strcpy(best, name);
        }
      }
      closedir(listing);
      strcpy(host + base, best);
    }
    if (!separator) return;
    stat(host, &status);
    component = separator + 1;
  }
}

static int file_exists(const char* board_path, char* host) {
  struct stat status;
  resolve(board_path, host);
  return stat(host, &status) == 0 && !S_ISDIR(status.st_mode);
}

static int open_for_update(const char* board_path) {
  char host[path_capacity];
  resolve(board_path, host);
  return open(host, O_RDWR | O_CLOEXEC | O_NOCTTY);
}

static void read_record(int file, int32_t record_number, int length, unsigned char* buffer,
                        size_t size) {
  if (record_number <= 0) return;
  pread(file, buffer, size, ((off_t)record_number - 1) * length);
}

static int32_t int32_at(const unsigned char* buffer, size_t offset) {
  return (int32_t)((uint32_t)buffer[offset] | (uint32_t)buffer[offset + 1] << 8 |
                   (uint32_t)buffer[offset + 2] << 16 | (uint32_t)buffer[offset + 3] << 24);
}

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
  int file = open_for_update("messages\\1.usr");
  if (file < 0) _exit(1);
  read_record(file, number, 10, record, sizeof record);
  close(file);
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
  if (!file_exists("msgareas.bbs", host)) _exit(1);
  int file = open_for_update("msgareas.bbs");
  read_record(file, number, 68, record, sizeof record);
  close(file);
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
  if (!file_exists("messages\\1.MES", host)) _exit(1);
  write_line("Which Record # in message file?", 31);
  int number = read_answer();
  int header_file = open_for_update("messages\\1.MES");
  int text_file = open_for_update("MESSAGES\\1.TX");
  read_record(header_file, number, 256, header, sizeof header);
  close(header_file);
  char text[12];
  write_text("  MESSAGE NUMBER", 16);
  write_text(text, number_text(int32_at(header, 187), ' ', text));
  write_line(" ", 1);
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
  close(text_file);
  _exit(0);
}

static int at_end(int file) {
  unsigned char byte;
  if (read(file, &byte, 1) != 1 || byte == 0x1A) return 1;
  lseek(file, -1, SEEK_CUR);
  return 0;
}

/* The next line into `line` (at most longest_line bytes kept), the position
 * left just behind its line end. */
static size_t next_line(int file, char* line) {
  unsigned char piece[piece_size];
  size_t length = 0;
  int after_carriage_return = 0;
  for (;;) {
    ssize_t got = read(file, piece, sizeof piece);
    if (got <= 0) return length;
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
    if (taken < count) lseek(file, -(off_t)(count - taken), SEEK_CUR);
    return length;
  }
}

static int dirshow(void) {
  static char name[longest_line], access[longest_line];
  size_t name_length = 0, access_length = 0;
  char host[path_capacity];
  resolve("areas\\farea1.bbs", host);
  int list = open(host, O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (list < 0) _exit(1);
  struct stat status;
  fstat(list, &status);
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
  if (argc != 2) return 2;
  if (strcmp(argv[1], "markshow") == 0) return markshow();
  if (strcmp(argv[1], "boardshow") == 0) return boardshow();
  if (strcmp(argv[1], "postview") == 0) return postview();
  if (strcmp(argv[1], "dirshow") == 0) return dirshow();
  return 2;
}
