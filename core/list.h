// A growable array for the program's own data: its memory comes from AllocateBytes,
// so a refused allocation is a fatal error, never a null pointer further on.
#pragma once

#include <cstddef>
#include <new>
#include <utility>

#include "core/text.h"

namespace core {

template <typename T>
class List {
 public:
  List() = default;
  List(const List&) = delete;
  List& operator=(const List&) = delete;
  // Moved, so that a list can be an item of another list.
  List(List&& other) noexcept : items_(other.items_), size_(other.size_), capacity_(other.capacity_) {
    other.items_ = nullptr;
    other.size_ = other.capacity_ = 0;
  }
  List& operator=(List&&) = delete;
  ~List() {
    for (std::size_t i = 0; i < size_; ++i) items_[i].~T();
    ReleaseBytes(items_);
  }

  std::size_t size() const { return size_; }
  T& operator[](std::size_t index) { return items_[index]; }
  const T& operator[](std::size_t index) const { return items_[index]; }

  T& Add(T item) {
    if (size_ == capacity_) Grow();
    new (&items_[size_]) T(std::move(item));
    return items_[size_++];
  }

  void Swap(List& other) {
    std::swap(items_, other.items_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

 private:
  // Items move into the larger block one by one: a Text must not be copied bytewise.
  void Grow() {
    std::size_t capacity = capacity_ ? 2 * capacity_ : 16;
    T* items = static_cast<T*>(AllocateBytes(capacity * sizeof(T)));
    for (std::size_t i = 0; i < size_; ++i) {
      new (&items[i]) T(std::move(items_[i]));
      items_[i].~T();
    }
    ReleaseBytes(items_);
    items_ = items;
    capacity_ = capacity;
  }

  T* items_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace core
