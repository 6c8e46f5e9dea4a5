// An input source that hands out a fixed byte string in pieces of chosen
// sizes, the way a pipe delivers whatever its writer has sent so far, and
// ends as a file does or with a read error. Shared by the unit tests and the
// fuzz targets.
//
// A piece is one send of the writer's: a read takes at most what is left of
// it, and a read that asks for less leaves the rest ready for the next,
// which never waits, as a pipe's poll finds those bytes there. So where the
// reads may wait depends on the input alone, not on how much each read asks
// for: runs that read in chunks of different sizes see the same waits at
// the same bytes.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "driver/streams/byte_channels.h"

struct SourceScript {
    // Piece sizes, taken in turn and then again from the first. Empty: each
    // read gets as much as it asks for, a send of its own. A size of 0 would
    // mean end of input, so there is none.
    std::vector<std::size_t> pieces;
    bool ends_with_error = false;  // a read at the end fails with EIO
    // The reader can wait for input while the answers go on being written
    // (wait_for_input never waits here: the input is all there); false: it
    // must first wait for every answer, as where the system cannot wait for
    // both.
    bool answers_while_waiting = true;
    // A regular file: its bytes further on can also be read where they lie
    // (read_at, in pieces of the same sizes), by any thread.
    bool file = false;
    // Whether the read that begins each piece, in turn and then again from
    // the first, would wait for the writer, as a pipe read does once all
    // that was sent is taken (without pieces, each read). Empty: every such
    // read may wait, which is what a source that cannot tell says. A read of
    // the rest of a piece never waits.
    std::vector<bool> waits;
};

class ScriptedSource final : public InputSource {
public:
    explicit ScriptedSource(std::string bytes, SourceScript script = {})
        : bytes_(std::move(bytes)), script_(std::move(script)) {}

    // Called before every read, as the program flushes its answers then; a
    // false return fails that read with the errno it leaves. read_calls()
    // counts the read under way.
    std::function<bool()> before_read;

    std::ptrdiff_t read_some(char* buffer, std::size_t capacity) override {
        ++read_calls_;
        if (before_read && !before_read()) return -1;
        std::size_t want = capacity;
        if (piece_left_ != 0) {
            want = piece_left_;
        } else {
            ++pieces_begun_;
            if (!script_.pieces.empty()) {
                want = script_.pieces[next_piece_];
                next_piece_ = (next_piece_ + 1) % script_.pieces.size();
            }
        }
        const std::size_t n = std::min({want, capacity, bytes_.size() - std::min(offset_, bytes_.size())});
        // Past the end of the input nothing is left of a piece.
        piece_left_ = offset_ + n < bytes_.size() ? want - n : 0;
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

    bool read_may_wait(char* /*buffer*/, std::size_t /*capacity*/) override {
        if (piece_left_ != 0) return false;
        return script_.waits.empty() || script_.waits[pieces_begun_ % script_.waits.size()];
    }

    InputWait wait_for_input() override { return script_.answers_while_waiting ? InputWait::ready : InputWait::cannot; }

    bool reads_at_offsets() override { return script_.file; }
    std::uint64_t offset() override { return offset_; }
    std::ptrdiff_t read_at(char* buffer, std::size_t capacity, std::uint64_t offset) override {
        // Workers read at once: the pieces are taken in turn by none of
        // them, so that the reads in order keep their sizes.
        const std::size_t piece = script_.pieces.empty() ? capacity : script_.pieces[static_cast<std::size_t>(offset % script_.pieces.size())];
        const auto start = static_cast<std::size_t>(std::min<std::uint64_t>(offset, bytes_.size()));
        const std::size_t n = std::min({piece, capacity, bytes_.size() - start});
        if (n == 0 && script_.ends_with_error) {
            errno = EIO;
            return -1;
        }
        std::memcpy(buffer, bytes_.data() + start, n);
        return static_cast<std::ptrdiff_t>(n);
    }
    bool skip(std::uint64_t bytes) override {
        if (!script_.file) return false;
        offset_ += static_cast<std::size_t>(bytes);
        return true;
    }

    std::size_t read_calls() const { return read_calls_; }
    bool reached_end() const { return reached_end_; }

private:
    std::string bytes_;
    SourceScript script_;
    std::size_t next_piece_ = 0;
    std::size_t piece_left_ = 0;    // of the piece the last read took from
    std::size_t pieces_begun_ = 0;  // by reads so far
    std::size_t offset_ = 0;
    std::size_t read_calls_ = 0;
    bool reached_end_ = false;
};
