/*
 * Grows a buffer by doubling into new memory, so pointers taken from data() before a call may
 * dangle after it.
 */
#include "driver/pipeline/input_chunk.h"

#include <cstdint>
#include <cstring>
#include <new>

void ByteBuffer::reserve_more(std::size_t more) {
    if (capacity_ - size_ >= more) return;
    std::size_t capacity = capacity_ == 0 ? 4096 : capacity_;
    while (capacity - size_ < more) {
        if (capacity > SIZE_MAX / 2) throw std::bad_alloc();
        capacity *= 2;
    }
    // Members change only once this succeeds, so a throw leaves the buffer as it was.
    auto bytes = std::make_unique_for_overwrite<char[]>(capacity);
    if (size_ != 0) std::memcpy(bytes.get(), bytes_.get(), size_);
    bytes_ = std::move(bytes);
    capacity_ = capacity;
}
