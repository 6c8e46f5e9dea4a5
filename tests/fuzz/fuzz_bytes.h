// Takes a fuzz input apart: leading bytes steer the harness, the rest is data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

class FuzzBytes {
public:
    FuzzBytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    // The next byte, or 0 once the input is used up, so every input is valid.
    std::uint8_t take() { return at_ < size_ ? data_[at_++] : 0; }

    // How many bytes are still to be taken.
    std::size_t left() const { return size_ - at_; }

    std::string_view rest() {
        const std::string_view all(reinterpret_cast<const char*>(data_) + at_, size_ - at_);
        at_ = size_;
        return all;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};
