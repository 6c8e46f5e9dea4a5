#include "driver/reading/read_cutter.h"

#include <algorithm>

#include "driver/reading/white_space_and_digits.h"

namespace {

enum class ByteKind { space, sign, digit, other };

ByteKind kind_of(char byte) {
    if (is_white_space(byte)) return ByteKind::space;
    if (is_sign(byte)) return ByteKind::sign;
    if (is_digit(byte)) return ByteKind::digit;
    return ByteKind::other;
}

}  // namespace

ReadCutter::ReadCutter(InputForm form, std::size_t token_bytes)
    : counted_(form == InputForm::counted),
      // With a count nothing is shown: the word's first byte stops the reads.
      stop_bytes_(counted_ ? 1 : std::max<std::size_t>(token_bytes, 1)) {}

void ReadCutter::stop_at(std::size_t token_start) {
    stops_ = true;
    stop_start_ = token_start;
}

void ReadCutter::look_at(std::string_view chunk) {
    std::size_t at = looked_at_;
    // A read starts afresh after white space, so only the bytes after the
    // last of it need a look, found from the end. A token before it that
    // stops the reading goes on in the chunk, whose reader stops there and
    // ends the batch; only a stop after it must keep the reading thread
    // from reading on, as nothing may end the chunk there.
    if (!stops_) {
        std::size_t space_end = chunk.size();
        while (space_end > at && kind_of(chunk[space_end - 1]) != ByteKind::space) --space_end;
        if (space_end > at) {
            read_end_ = space_end;
            within_ = Within::between_reads;
            at = space_end;
        }
    }
    while (at < chunk.size()) {
        const ByteKind kind = kind_of(chunk[at]);
        if (stops_) {
            // The token that stops the reading, up to white space or as much
            // as is wanted of it.
            if (kind == ByteKind::space || at - stop_start_ == stop_bytes_) break;
            ++at;
            continue;
        }
        switch (within_) {
            case Within::between_reads:
                if (kind == ByteKind::space) read_end_ = at + 1;
                if (kind == ByteKind::sign) within_ = Within::sign;
                if (kind == ByteKind::digit) within_ = Within::digits;
                if (kind == ByteKind::other) {
                    stop_at(at);
                    continue;
                }
                break;
            case Within::sign:
                if (kind == ByteKind::digit) {
                    within_ = Within::digits;
                    break;
                }
                if (!counted_) {
                    // Without a count a failed read stops the reading: the
                    // token starts at the sign. This byte may end it.
                    stop_at(at - 1);
                    continue;
                }
                // The read fails having consumed the sign alone; white space
                // after it goes with it.
                read_end_ = kind == ByteKind::space ? at + 1 : at;
                if (kind == ByteKind::space) within_ = Within::between_reads;
                if (kind == ByteKind::other) {
                    stop_at(at);
                    continue;
                }
                break;
            case Within::digits:
                if (kind == ByteKind::digit) break;
                read_end_ = kind == ByteKind::space ? at + 1 : at;
                within_ = kind == ByteKind::sign ? Within::sign : Within::between_reads;
                if (kind == ByteKind::other) {
                    stop_at(at);
                    continue;
                }
                break;
        }
        ++at;
    }
    looked_at_ = at;
    if (stops_ && !stop_whole_ && (at < chunk.size() || at - stop_start_ >= stop_bytes_)) {
        stop_whole_ = true;
        stop_end_ = at;
    }
}

bool ReadCutter::look_at_end(std::string_view tail) {
    *this = ReadCutter(counted_ ? InputForm::counted : InputForm::values_only, stop_bytes_);
    std::size_t space_end = tail.size();
    while (space_end != 0 && kind_of(tail[space_end - 1]) != ByteKind::space) --space_end;
    if (space_end == 0) return false;
    // From that white space on, as from a read's start.
    look_at(tail);
    return !stops_;
}

void ReadCutter::cut_at(std::size_t at) {
    looked_at_ -= at;
    read_end_ = read_end_ > at ? read_end_ - at : 0;
    stop_start_ -= std::min(stop_start_, at);
    stop_end_ -= std::min(stop_end_, at);
}

std::optional<ReadCutter::HeldShort> ReadCutter::hold_short(std::string_view chunk) {
    if (stops_ || chunk.empty()) return std::nullopt;
    const std::size_t sign = is_sign(chunk[0]) ? 1 : 0;
    std::size_t zeros = sign;
    while (zeros < chunk.size() && chunk[zeros] == '0') ++zeros;
    for (std::size_t at = zeros; at < chunk.size(); ++at) {
        if (!is_digit(chunk[at])) return std::nullopt;
    }
    if (chunk.size() == sign) return std::nullopt;
    constexpr std::size_t SIGNIFICANT_KEPT = 20;
    const HeldShort held{.from = zeros,
                         .to = sign + (zeros > sign ? 1 : 0),
                         .digits = std::min(chunk.size() - zeros, SIGNIFICANT_KEPT)};
    // The digits go on after those kept.
    looked_at_ = held.kept();
    return held;
}
