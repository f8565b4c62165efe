// A value that one thread replaces whole while another reads it: the writer
// builds a new object and publishes it; a reader takes a reference to the
// current one and keeps using it, old or new, never a half-made one.
//
// A short mutex guards only the copy of the pointer. (The atomic shared_ptr
// of the standard library would do the same job, but the one shipped with
// GCC 12 hides its lock from ThreadSanitizer, which then reports races.)
#pragma once

#include <memory>
#include <mutex>

namespace qor {

template <typename T>
class Published {
 public:
  Published() = default;
  explicit Published(std::shared_ptr<T> value) : value_(std::move(value)) {}

  std::shared_ptr<T> load() const {
    std::lock_guard lock(mutex_);
    return value_;
  }

  void store(std::shared_ptr<T> value) {
    std::lock_guard lock(mutex_);
    value_.swap(value);
    // The old object, if this was its last reference, goes when `value` does:
    // after the lock is released.
  }

  // Empties it, unless another value was published since `current` was
  // loaded.
  void clear_if(const T* current) {
    std::shared_ptr<T> old;
    std::lock_guard lock(mutex_);
    if (value_.get() == current) value_.swap(old);
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<T> value_;
};

}  // namespace qor
