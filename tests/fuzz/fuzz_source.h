// An input source over fuzz bytes that hands them out in pieces of the
// fuzzer's choosing and ends either as a file does or with a read error.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

#include "driver/byte_channels.h"
#include "fuzz_bytes.h"

struct SourceScript {
    std::vector<std::size_t> pieces;  // cycled; never 0, which would mean end of input
    bool ends_with_error = false;
};

// Leading byte: piece count (low 3 bits) and how the input ends (bit 3); then
// one byte per piece, 0 standing for "as much as the reader asks for".
inline SourceScript take_source_script(FuzzBytes& bytes) {
    SourceScript script;
    const std::uint8_t head = bytes.take();
    script.ends_with_error = (head & 0x08) != 0;
    for (int i = 0; i < (head & 0x07); ++i) {
        const std::uint8_t size = bytes.take();
        script.pieces.push_back(size == 0 ? std::size_t{1} << 30 : size);
    }
    return script;
}

class FuzzSource final : public InputSource {
public:
    FuzzSource(std::string_view bytes, SourceScript script) : bytes_(bytes), script_(std::move(script)) {}

    // Called before every read, as the program flushes its answers then.
    std::function<bool()> before_read;

    std::ptrdiff_t read_some(char* buffer, std::size_t capacity) override {
        if (before_read && !before_read()) {
            errno = ENOSPC;
            return -1;
        }
        std::size_t want = capacity;
        if (!script_.pieces.empty()) {
            want = script_.pieces[next_piece_];
            next_piece_ = (next_piece_ + 1) % script_.pieces.size();
        }
        const std::size_t n = std::min({want, capacity, bytes_.size() - offset_});
        if (n == 0) {
            reached_end_ = true;
            if (script_.ends_with_error) {
                errno = EIO;
                return -1;
            }
            return 0;
        }
        std::memcpy(buffer, bytes_.data() + offset_, n);
        offset_ += n;
        return static_cast<std::ptrdiff_t>(n);
    }

    bool reached_end() const { return reached_end_; }

private:
    std::string_view bytes_;
    SourceScript script_;
    std::size_t next_piece_ = 0;
    std::size_t offset_ = 0;
    bool reached_end_ = false;
};
