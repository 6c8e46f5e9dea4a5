#include "driver/pipeline/claimed_ranges.h"

#include <algorithm>
#include <cstring>

#include "driver/reading/range_reading.h"

ClaimedRanges::ClaimedRanges(InputSource& input, InputForm form, std::size_t chunk_bytes, std::size_t token_bytes)
    : input_(input),
      fresh_cutter_(form, token_bytes),
      // As many bytes before each boundary as the reading thread reads
      // around a cut in chunks of this size.
      tail_bytes_(tail_bytes_for(chunk_bytes)),
      // The bytes before the range's first cut, the range, and those of its
      // opening fill a chunk: the chunk's memory does not double for them.
      // A range at least as long as the bytes before a boundary keeps them
      // within it, so each chunk ends past where the one before it ends.
      range_bytes_(std::max(chunk_bytes - std::min(chunk_bytes, 2 * tail_bytes_), tail_bytes_)),
      regular_file_(input.reads_at_offsets()) {}

bool ClaimedRanges::usable(bool workers_run) const {
    return may_read_by_range({.regular_file = regular_file_, .workers_run = workers_run, .tail_bytes = tail_bytes_});
}

void ClaimedRanges::start_at(std::uint64_t offset, std::string_view opening) {
    start_ = offset;
    opening_.clear();
    opening_.reserve_more(opening.size());
    if (!opening.empty()) std::memcpy(opening_.data(), opening.data(), opening.size());
    opening_.resize(opening.size());
}

bool ClaimedRanges::read_fully(char* into, std::size_t size, std::uint64_t offset) const {
    std::size_t got = 0;
    while (got < size) {
        const std::ptrdiff_t read = input_.read_at(into + got, size - got, offset + got);
        if (read <= 0) return false;
        got += static_cast<std::size_t>(read);
    }
    return true;
}

std::size_t ClaimedRanges::cut_in(const char* tail) const {
    ReadCutter cutter = fresh_cutter_;
    if (!cutter.look_at_end({tail, tail_bytes_})) return 0;
    return cutter.last_read_end();
}

std::uint64_t ClaimedRanges::fill(InputChunk& chunk, std::uint64_t number) const {
    ByteBuffer& bytes = chunk.bytes;
    bytes.clear();
    std::size_t opening = 0;
    std::uint64_t from = start_;
    if (number == 0) {
        opening = opening_.size();
        bytes.reserve_more(opening + range_bytes_);
        if (opening != 0) std::memcpy(bytes.data(), opening_.data(), opening);
    } else {
        // Where the chunk before ends, as its reader finds it too.
        char before[MOST_TAIL_BYTES];
        const std::uint64_t boundary = range_start(number);
        if (!read_fully(before, tail_bytes_, boundary - tail_bytes_)) return 0;
        const std::size_t cut = cut_in(before);
        if (cut == 0) return 0;
        from = boundary - tail_bytes_ + cut;
        bytes.reserve_more(range_bytes_ + tail_bytes_);
    }
    const std::uint64_t boundary_end = range_start(number + 1);
    const auto span = static_cast<std::size_t>(boundary_end - from);
    if (!read_fully(bytes.data() + opening, span, from)) return 0;
    const std::size_t cut = cut_in(bytes.data() + opening + span - tail_bytes_);
    if (cut == 0) return 0;
    const std::size_t kept = span - tail_bytes_ + cut;
    bytes.resize(opening + kept);
    chunk.unread = {};
    chunk.ends_input = false;
    chunk.error_at_end = 0;
    chunk.flush_after = false;
    chunk.held_short = {};
    return kept;
}
