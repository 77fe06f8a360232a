// The library's own owned byte string and list. Neither throws nor calls
// anything that can: memory that cannot be had ends the run quietly with
// status 1, as every allocation of the tools does (console.h), and every
// position or count out of range is clamped. So no tool links the C++
// runtime's error paths (its exceptions, unwinder and terminate handler).
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>

namespace Storage {

// Memory for `count` items of `size` bytes each; ends the run quietly with
// status 1 when it cannot be had, a count too large for the host included.
void* allocate(std::size_t count, std::size_t size);
// `memory` (from allocate or reallocate, or nullptr) grown or shrunk to
// `count` items of `size` bytes, its bytes kept; ends the run as allocate.
void* reallocate(void* memory, std::size_t count, std::size_t size);
void release(void* memory) noexcept;

}  // namespace Storage

// At most `count` bytes of `bytes` from `start`: empty when `start` lies
// beyond the end, fewer at the end.
constexpr std::string_view slice(std::string_view bytes, std::size_t start,
                                 std::size_t count = std::string_view::npos) {
  if (start >= bytes.size()) return {};
  std::size_t rest = bytes.size() - start;
  return {bytes.data() + start, count < rest ? count : rest};
}

// A byte string of any length in which every byte value may stand, NUL
// included; kept with a NUL behind its last byte for the host's calls.
class Bytes {
 public:
  Bytes() noexcept : data_(local_), local_{} {}
  Bytes(std::string_view bytes) : Bytes() { append(bytes); }  // NOLINT: implicit on purpose
  Bytes(const char* text) : Bytes(std::string_view(text)) {}  // NOLINT: implicit on purpose
  Bytes(const Bytes& other) : Bytes(other.view()) {}
  Bytes(Bytes&& other) noexcept : Bytes() { take(other); }
  Bytes& operator=(const Bytes& other) {
    if (this != &other) {
      clear();
      append(other.view());
    }
    return *this;
  }
  Bytes& operator=(Bytes&& other) noexcept {
    if (this != &other) {
      free_heap();
      data_ = local_;
      size_ = 0;
      take(other);
    }
    return *this;
  }
  ~Bytes() { free_heap(); }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const char* data() const { return data_; }
  char* data() { return data_; }
  const char* c_str() const { return data_; }
  std::string_view view() const { return {data_, size_}; }
  operator std::string_view() const { return view(); }  // NOLINT: implicit on purpose
  // For a test's edges, where std::string stands: a copy as any string type
  // that holds bytes with a NUL behind them. The library never asks for one.
  template <class String>
  requires requires(const String& string) {
    string.c_str();
    String::npos;
  } && std::is_constructible_v<String, const char*, std::size_t>
  operator String() const {  // NOLINT: implicit on purpose
    return String(data_, size_);
  }
  const char* begin() const { return data_; }
  const char* end() const { return data_ + size_; }
  char* begin() { return data_; }
  char* end() { return data_ + size_; }
  char operator[](std::size_t at) const { return data_[at]; }
  char& operator[](std::size_t at) { return data_[at]; }
  char back() const { return data_[size_ - 1]; }

  // Room for `count` bytes without a further allocation.
  void reserve(std::size_t count) {
    if (count > capacity()) grow_to(count);
  }
  Bytes& append(std::string_view bytes) {
    if (bytes.empty()) return *this;
    if (bytes.size() > capacity() - size_) {
      // Bytes of this string itself stay found after the move.
      bool own = bytes.data() >= data_ && bytes.data() < data_ + size_;
      std::size_t at = own ? static_cast<std::size_t>(bytes.data() - data_) : 0;
      grow_for(bytes.size());
      if (own) bytes = std::string_view(data_ + at, bytes.size());
    }
    std::memmove(data_ + size_, bytes.data(), bytes.size());
    size_ += bytes.size();
    data_[size_] = '\0';
    return *this;
  }
  Bytes& append(const char* bytes, std::size_t count) {
    return append(std::string_view(bytes, count));
  }
  void push_back(char one) {
    if (size_ == capacity()) grow_for(1);
    data_[size_++] = one;
    data_[size_] = '\0';
  }
  Bytes& operator+=(std::string_view bytes) { return append(bytes); }
  Bytes& operator+=(char one) {
    push_back(one);
    return *this;
  }
  // The first `count` bytes kept, or NUL bytes added up to `count`.
  void resize(std::size_t count) {
    if (count > capacity()) grow_to(count);
    if (count > size_) std::memset(data_ + size_, 0, count - size_);
    size_ = count;
    data_[size_] = '\0';
  }
  void clear() { resize(0); }

  friend bool operator==(const Bytes& a, const Bytes& b) { return a.view() == b.view(); }
  friend bool operator==(const Bytes& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const Bytes& a, const char* b) { return a.view() == b; }
  friend std::strong_ordering operator<=>(const Bytes& a, const Bytes& b) {
    return a.view() <=> b.view();
  }
  friend std::strong_ordering operator<=>(const Bytes& a, std::string_view b) {
    return a.view() <=> b;
  }
  friend Bytes operator+(const Bytes& a, const Bytes& b) { return joined(a, b); }
  friend Bytes operator+(const Bytes& a, std::string_view b) { return joined(a, b); }
  friend Bytes operator+(std::string_view a, const Bytes& b) { return joined(a, b); }
  friend Bytes operator+(const Bytes& a, const char* b) { return joined(a, b); }
  friend Bytes operator+(const char* a, const Bytes& b) { return joined(a, b); }
  // For a test's messages; the library writes no streams.
  template <class Stream>
  friend Stream& operator<<(Stream& stream, const Bytes& bytes) {
    stream << bytes.view();
    return stream;
  }

 private:
  static constexpr std::size_t kLocalCapacity = 15;

  static Bytes joined(std::string_view a, std::string_view b) {
    Bytes result;
    result.reserve(a.size() + b.size());
    result.append(a);
    result.append(b);
    return result;
  }

  bool on_heap() const { return data_ != local_; }
  std::size_t capacity() const { return on_heap() ? capacity_ : kLocalCapacity; }
  void free_heap() {
    if (on_heap()) Storage::release(data_);
  }
  // Leaves `other` empty.
  void take(Bytes& other) {
    if (other.on_heap()) {
      data_ = other.data_;
      capacity_ = other.capacity_;
    } else {
      data_ = local_;
      std::memcpy(local_, other.local_, other.size_ + 1);
    }
    size_ = other.size_;
    other.data_ = other.local_;
    other.size_ = 0;
    other.local_[0] = '\0';
  }
  void grow_for(std::size_t more) {
    std::size_t wanted = size_ + more;
    if (wanted < more) wanted = static_cast<std::size_t>(-1);  // ends the run
    std::size_t doubled = capacity() * 2;
    grow_to(wanted > doubled ? wanted : doubled);
  }
  void grow_to(std::size_t wanted) {
    std::size_t room = wanted + 1;
    if (room == 0) room = static_cast<std::size_t>(-1);
    if (on_heap()) {
      data_ = static_cast<char*>(Storage::reallocate(data_, room, 1));
    } else {
      char* heap = static_cast<char*>(Storage::allocate(room, 1));
      std::memcpy(heap, local_, size_ + 1);
      data_ = heap;
    }
    capacity_ = wanted;
  }

  // As small as a pointer, a size and 16 bytes: a short string's bytes stand
  // where a long one's capacity does.
  char* data_;
  std::size_t size_ = 0;
  union {
    std::size_t capacity_;  // on the heap
    char local_[kLocalCapacity + 1];
  };
};

// A list of items in one block of memory, grown as items are added.
template <class Item>
class List {
 public:
  List() = default;
  List(const List& other) { *this = other; }
  List(List&& other) noexcept
      : items_(std::exchange(other.items_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  List& operator=(const List& other) {
    if (this != &other) {
      clear();
      reserve(other.size_);
      for (const Item& item : other) push_back(item);
    }
    return *this;
  }
  List& operator=(List&& other) noexcept {
    if (this != &other) {
      clear();
      Storage::release(items_);
      items_ = std::exchange(other.items_, nullptr);
      size_ = std::exchange(other.size_, 0);
      capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
  }
  ~List() {
    clear();
    Storage::release(items_);
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  Item* begin() { return items_; }
  Item* end() { return items_ + size_; }
  const Item* begin() const { return items_; }
  const Item* end() const { return items_ + size_; }
  Item& operator[](std::size_t at) { return items_[at]; }
  const Item& operator[](std::size_t at) const { return items_[at]; }
  Item& front() { return items_[0]; }
  const Item& front() const { return items_[0]; }
  Item& back() { return items_[size_ - 1]; }
  const Item& back() const { return items_[size_ - 1]; }

  void reserve(std::size_t count) {
    if (count > capacity_) move_to(count);
  }
  template <class... Arguments>
  Item& emplace_back(Arguments&&... arguments) {
    if (size_ == capacity_) move_to(capacity_ == 0 ? 4 : capacity_ * 2);
    Item* item = new (items_ + size_) Item{std::forward<Arguments>(arguments)...};
    ++size_;
    return *item;
  }
  void push_back(const Item& item) {
    Item copy(item);  // `item` may stand in this list, which may move
    emplace_back(std::move(copy));
  }
  void push_back(Item&& item) { emplace_back(std::move(item)); }
  // Puts `item` in front of `at` (a position of this list); returns where it stands.
  Item* insert(Item* at, Item&& item) {
    std::size_t index = static_cast<std::size_t>(at - items_);
    emplace_back(std::move(item));
    for (std::size_t i = size_ - 1; i > index; --i) std::swap(items_[i], items_[i - 1]);
    return items_ + index;
  }
  // Removes the items from `first` up to `last`, the later ones moved up.
  void erase(Item* first, Item* last) {
    Item* to = first;
    for (Item* from = last; from != end(); ++from, ++to) *to = std::move(*from);
    while (end() != to) pop_back();
  }
  void pop_back() { items_[--size_].~Item(); }
  void clear() {
    while (size_ > 0) pop_back();
  }

  friend bool operator==(const List& a, const List& b) {
    if (a.size_ != b.size_) return false;
    for (std::size_t i = 0; i < a.size_; ++i) {
      if (!(a.items_[i] == b.items_[i])) return false;
    }
    return true;
  }

 private:
  void move_to(std::size_t capacity) {
    Item* moved = static_cast<Item*>(Storage::allocate(capacity, sizeof(Item)));
    for (std::size_t i = 0; i < size_; ++i) {
      new (moved + i) Item(std::move(items_[i]));
      items_[i].~Item();
    }
    Storage::release(items_);
    items_ = moved;
    capacity_ = capacity;
  }

  Item* items_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// The decimal form of `value`: its digits, "-" before them when negative.
Bytes decimal_text(std::int64_t value);
