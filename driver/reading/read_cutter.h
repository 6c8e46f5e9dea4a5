// Where a chunk of input may end: after a read that is whole, so that the
// chunk, read alone, reads what one pass over the whole input reads there,
// and the next chunk starts where a read starts. A read ends at white space,
// before a sign that follows a digit, and after a sign that no digit follows,
// so a token with no white space in it is cut as the run of reads it is
// ("1-1-1" is three, "+-+-" four). No threads, no I/O: it is shown bytes and
// says where the whole reads in them end, carrying the read in progress over
// a cut to the bytes that open the next chunk. Bytes are looked at from the
// end back to the last white space, then forward from it, each at most
// twice however the chunk grows. Every decision on where a chunk ends is
// taken here; its one caller, the reading thread's ChunkFiller (and, for
// look_at_end alone, ClaimedRanges on any thread, each with a cutter of its
// own), only reads the bytes and applies what it is told.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "driver/reading/input_form.h"

class ReadCutter {
public:
    // `token_bytes`: how much of a token that stops the reading without a
    // count is to be read, for the message that shows it.
    ReadCutter(InputForm form, std::size_t token_bytes);

    // Looks at the bytes of `chunk` past those looked at before: the chunk
    // only grows between calls, until cut_at().
    void look_at(std::string_view chunk);

    // Looks, as a new cutter, at the last bytes of a chunk whose start it
    // is not shown: a read starts afresh after white space, so from their
    // last white space on they tell where the chunk may end as the whole
    // chunk would. Returns false when they cannot tell: no white space in
    // them, or a token after it that stops the reading, whose end may lie
    // past them.
    bool look_at_end(std::string_view tail);

    // The end of the last whole read among the bytes looked at: a chunk may
    // end there. 0 when none has ended.
    std::size_t last_read_end() const { return read_end_; }

    // Whether reading stops for good after the last read end: at a word
    // (with a count), or at any token that is not a number (without one).
    // No read after it consumes a byte, so no byte after it is wanted. (A
    // stop before the last read end goes on with the bytes before the cut.)
    bool reading_stops() const { return stops_; }
    // Once reading stops: whether the bytes the stop needs are all there
    // (the first byte of a word; without a count, the token up to white
    // space or `token_bytes`), and where they end.
    bool stop_is_whole() const { return stops_ && stop_whole_; }
    std::size_t stop_end() const { return stop_end_; }

    // The chunk ends at `at`, a read's end (last_read_end() or before): the
    // bytes from there on open the next chunk.
    void cut_at(std::size_t at);

    // Whether the last `tail_bytes` of a chunk of `chunk_bytes`, opening
    // with `opening` bytes carried over from the last, may decide its cut
    // (look_at_end) with the bytes before them left unread. Not when the
    // opening leaves no room for them, nor after a read held short
    // (`held_short`) or a token that stops the reading carried over, whose
    // ends lie before the tail: those chunks are read in order.
    bool cut_decided_by_tail(std::size_t opening, std::size_t chunk_bytes, std::size_t tail_bytes,
                             bool held_short) const {
        return opening + tail_bytes <= chunk_bytes && !held_short && !stops_;
    }

    // How a chunk that is one read longer than a chunk, and no whole read
    // in it, is held short, so that a value of any length takes no more than
    // a chunk's memory: `digits` bytes moved from `from` to `to`, the chunk
    // then `kept()` bytes long. Only a chunk that is one value (an optional
    // sign and digits) is, as nothing reads its bytes but as that value: one
    // leading zero stands for them all, and 20 significant digits for any
    // number of them past 19.
    struct HeldShort {
        std::size_t from = 0;
        std::size_t to = 0;
        std::size_t digits = 0;
        std::size_t kept() const { return to + digits; }
    };
    // None when the chunk is not one value, or the reading stops in it. The
    // cutter goes on as if the chunk were already held short: the caller
    // applies it before the next look_at().
    std::optional<HeldShort> hold_short(std::string_view chunk);

private:
    enum class Within { between_reads, sign, digits };
    void stop_at(std::size_t token_start);

    bool counted_;
    std::size_t stop_bytes_;
    std::size_t looked_at_ = 0;
    std::size_t read_end_ = 0;
    Within within_ = Within::between_reads;
    bool stops_ = false;
    bool stop_whole_ = false;
    std::size_t stop_start_ = 0;
    std::size_t stop_end_ = 0;
};
