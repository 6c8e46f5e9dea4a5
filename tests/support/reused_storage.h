// Builds an object in storage kept from run to run, of a fuzz target or a
// test harness. The reader's buffer is just over the sanitizer allocator's
// largest pooled size, so a fresh heap object would cost an mmap and munmap,
// and fresh pages, on every run.
#pragma once

#include <new>
#include <utility>

template <typename T>
class Reused {
public:
    template <typename... Args>
    explicit Reused(Args&&... args) : object_(new (storage_) T(std::forward<Args>(args)...)) {}
    Reused(const Reused&) = delete;
    Reused& operator=(const Reused&) = delete;
    ~Reused() { object_->~T(); }

    T& operator*() const { return *object_; }
    T* operator->() const { return object_; }

private:
    alignas(T) static inline unsigned char storage_[sizeof(T)];
    T* object_;
};
