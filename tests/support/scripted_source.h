// An input source that hands out a fixed byte string in pieces of chosen
// sizes, the way a pipe delivers whatever its writer has sent so far.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "driver/byte_channels.h"

class ScriptedSource final : public InputSource {
public:
    // Pieces are taken in turn; after the last one the input is split into
    // pieces of the last size. An empty list means one piece per read call's
    // full capacity.
    ScriptedSource(std::string bytes, std::vector<std::size_t> pieces = {})
        : bytes_(std::move(bytes)), pieces_(std::move(pieces)) {}

    std::ptrdiff_t read_some(char* buffer, std::size_t capacity) override {
        ++read_calls_;
        std::size_t want = capacity;
        if (!pieces_.empty()) {
            want = pieces_[std::min(next_piece_, pieces_.size() - 1)];
            ++next_piece_;
        }
        const std::size_t n = std::min({want, capacity, bytes_.size() - offset_});
        std::memcpy(buffer, bytes_.data() + offset_, n);
        offset_ += n;
        return static_cast<std::ptrdiff_t>(n);
    }

    std::size_t read_calls() const { return read_calls_; }

private:
    std::string bytes_;
    std::vector<std::size_t> pieces_;
    std::size_t next_piece_ = 0;
    std::size_t offset_ = 0;
    std::size_t read_calls_ = 0;
};
