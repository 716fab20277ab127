// The library's exception classes and its growable buffer, which throws
// lib::mem_alloc_error when it cannot allocate (nothing catches it: the program ends).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace lib {

class error_throw {
 public:
  error_throw(uint32_t code = 0, std::string message = std::string())
      : code_(code), message_(std::move(message)) {}
  virtual ~error_throw() = default;
  virtual const char* what() const { return message_.c_str(); }
  uint32_t code() const { return code_; }

 private:
  uint32_t code_;
  std::string message_;
};

class mem_alloc_error : public error_throw {
 public:
  mem_alloc_error() : error_throw(0, std::string()) {}
};

template <typename T>
class mem_alloc {
 public:
  mem_alloc() = default;
  explicit mem_alloc(uint32_t granularity) { set_granularity(granularity); }
  mem_alloc(const mem_alloc&) = delete;
  mem_alloc& operator=(const mem_alloc&) = delete;
  virtual ~mem_alloc() {
    std::free(data_);
    data_ = nullptr;
    size_ = previous_size_ = capacity_ = 0;
    granularity_ = 1;
  }

  // Not exact: grows to n rounded up to the granularity, never shrinks the block.
  // Exact: the block becomes exactly n elements (it may shrink). Contents are kept up to
  // the smaller size; on failure mem_alloc_error is thrown and the buffer stays as it was.
  void Resize(uint32_t n, bool exact) {
    if (!data_) {
      data_ = static_cast<T*>(std::malloc(1));  // an empty block (0 bytes asked)
      if (!data_) throw mem_alloc_error();
      size_ = previous_size_ = capacity_ = 0;
    }
    if (!exact && n <= capacity_) {
      previous_size_ = size_;
      size_ = n;
      return;
    }
    uint64_t cap = n;
    if (!exact) cap = (cap + granularity_ - 1) / granularity_ * granularity_;
    if (cap > UINT32_MAX || cap * sizeof(T) > SIZE_MAX / 2) throw mem_alloc_error();
    void* grown = std::realloc(data_, cap ? static_cast<size_t>(cap) * sizeof(T) : 1);
    if (!grown) throw mem_alloc_error();
    data_ = static_cast<T*>(grown);
    previous_size_ = size_;
    capacity_ = static_cast<uint32_t>(cap);
    size_ = n;
  }

  void set_granularity(uint32_t g) { granularity_ = g < 1 ? 1 : g; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  uint32_t size() const { return size_; }
  uint32_t previous_size() const { return previous_size_; }
  uint32_t capacity() const { return capacity_; }
  uint32_t granularity() const { return granularity_; }

 private:
  T* data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t previous_size_ = 0;
  uint32_t capacity_ = 0;
  uint32_t granularity_ = 1;
};

}  // namespace lib
