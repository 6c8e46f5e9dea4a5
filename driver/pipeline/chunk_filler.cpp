#include "driver/pipeline/chunk_filler.h"

#include <algorithm>
#include <cstring>

#include "driver/streams/errno_of_failure.h"

ChunkFiller::ChunkFiller(InputSource& input, InputForm form, std::size_t chunk_bytes, std::size_t token_bytes)
    : input_(input),
      chunk_bytes_(std::max<std::size_t>(chunk_bytes, 1)),
      reads_at_offsets_(input.reads_at_offsets()),
      tail_bytes_(tail_bytes_for(chunk_bytes_)),
      fresh_cutter_(form, token_bytes),
      cutter_(fresh_cutter_) {}

std::optional<ChunkFiller::RangeStart> ChunkFiller::range_start() const {
    if (!cut_by_range_) return std::nullopt;
    return RangeStart{.offset = file_offset_, .opening = left_over_.view()};
}

void ChunkFiller::restart_at_read_start() {
    left_over_.clear();
    left_over_held_short_ = {};
    cutter_ = fresh_cutter_;
    offset_known_ = false;
    cut_by_range_ = false;
}

void ChunkFiller::start_with(std::string_view bytes, bool input_ended, int input_error) {
    left_over_.reserve_more(bytes.size());
    if (!bytes.empty()) std::memcpy(left_over_.data(), bytes.data(), bytes.size());
    left_over_.resize(bytes.size());
    input_ended_ = input_ended;
    input_error_ = input_error;
}

void ChunkFiller::hold_short(InputChunk& chunk) {
    const std::optional<ReadCutter::HeldShort> held = cutter_.hold_short(chunk.bytes.view());
    if (!held) return;
    ByteBuffer& bytes = chunk.bytes;
    std::memmove(bytes.data() + held->to, bytes.data() + held->from, held->digits);
    chunk.held_short.dropped += bytes.size() - held->kept();
    chunk.held_short.kept_until = held->kept();
    bytes.resize(held->kept());
}

bool ChunkFiller::fill_around_cut(InputChunk& chunk) {
    ByteBuffer& bytes = chunk.bytes;
    const std::size_t opening = bytes.size();
    // The chunk after the count, which the count's reader has mostly read
    // already, is read in order (its opening leaves no room for the tail),
    // as is one after the input ended.
    if (input_ended_ || !may_read_by_range(range_reading()) ||
        !cutter_.cut_decided_by_tail(opening, chunk_bytes_, tail_bytes_, chunk.held_short.dropped != 0)) {
        return false;
    }
    const std::size_t span = chunk_bytes_ - opening;  // of the file, in the chunk or after its cut
    // Asked of the input only after reads in order: a seek costs as much as
    // the read of the chunk's end.
    if (!offset_known_) file_offset_ = input_.offset();
    offset_known_ = true;
    const std::uint64_t offset = file_offset_;
    char* const tail = bytes.data() + opening + (span - tail_bytes_);
    std::size_t got = 0;
    while (got < tail_bytes_) {
        const std::ptrdiff_t read = input_.read_at(tail + got, tail_bytes_ - got, offset + (span - tail_bytes_) + got);
        // The end of the file, or an error that reading in order meets
        // again where it is.
        if (read <= 0) return false;
        got += static_cast<std::size_t>(read);
    }
    ReadCutter tail_cutter = cutter_;
    if (!tail_cutter.look_at_end({tail, tail_bytes_}) || !input_.skip(span)) return false;
    file_offset_ += span;
    const std::size_t cut = tail_cutter.last_read_end();
    const std::size_t rest = tail_bytes_ - cut;
    left_over_.reserve_more(rest);
    if (rest != 0) std::memcpy(left_over_.data(), tail + cut, rest);
    left_over_.resize(rest);
    tail_cutter.cut_at(cut);
    cutter_ = tail_cutter;
    bytes.resize(opening + (span - tail_bytes_) + cut);
    chunk.unread = {.offset = offset, .at = opening, .length = span - tail_bytes_};
    return true;
}

void read_file_range(InputSource& input, InputChunk& chunk) {
    const FileRange range = chunk.unread;
    chunk.unread = {};
    std::size_t got = 0;
    while (got < range.length) {
        const std::ptrdiff_t read = input.read_at(chunk.bytes.data() + range.at + got, range.length - got,
                                                  range.offset + got);
        if (read <= 0) {
            // What the reads returned is what is answered: the bytes around
            // the cut, read before, are no longer the file's.
            chunk.bytes.resize(range.at + got);
            chunk.ends_input = true;
            chunk.error_at_end = read < 0 ? errno_of_failure() : 0;
            return;
        }
        got += static_cast<std::size_t>(read);
    }
}

ChunkFiller::Filled ChunkFiller::fill(InputChunk& chunk, bool input_waited_for, bool resumed, bool unflushed) {
    ByteBuffer& bytes = chunk.bytes;
    if (!resumed) {
        bytes.clear();
        bytes.reserve_more(std::max(chunk_bytes_, left_over_.size() + 1));
        if (left_over_.size() != 0) std::memcpy(bytes.data(), left_over_.data(), left_over_.size());
        bytes.resize(left_over_.size());
        left_over_.clear();
        chunk.ends_input = false;
        chunk.error_at_end = 0;
        chunk.flush_after = false;
        // A value held short moves with the bytes after the last white space.
        chunk.held_short = left_over_held_short_;
        left_over_held_short_ = {};
        chunk.unread = {};
        cut_by_range_ = fill_around_cut(chunk);
        if (cut_by_range_) return Filled::hand_on;
    }
    cut_by_range_ = false;

    bool must_wait = false;
    for (;;) {
        if (input_ended_) {
            chunk.ends_input = true;
            chunk.error_at_end = input_error_;
            return Filled::hand_on;
        }
        cutter_.look_at(bytes.view());
        // Nothing after a token that stops the reading is read: the chunk
        // ends there, and the input with it, wherever the token starts.
        if (cutter_.stop_is_whole()) {
            bytes.resize(cutter_.stop_end());
            chunk.ends_input = true;
            input_ended_ = true;
            return Filled::hand_on;
        }
        if (bytes.size() >= chunk_bytes_) {
            if (cutter_.last_read_end() != 0) break;
            // One read longer than a chunk: a digit run, held short, or the
            // first bytes of a token that stops the reading.
            hold_short(chunk);
        }
        if (bytes.capacity() == bytes.size()) bytes.reserve_more(bytes.capacity());
        char* const free_space = bytes.data() + bytes.size();
        const std::size_t room = bytes.capacity() - bytes.size();
        // Right after waiting for it, input is there (or the read waits, as
        // there is nothing to answer meanwhile).
        if (!input_waited_for && input_.read_may_wait(free_space, room)) {
            must_wait = true;
            break;
        }
        offset_known_ = false;
        const std::ptrdiff_t got = input_.read_some(free_space, room);
        if (got <= 0) {
            input_ended_ = true;
            input_error_ = got < 0 ? errno_of_failure() : 0;
            continue;
        }
        bytes.resize(bytes.size() + static_cast<std::size_t>(got));
        input_waited_for = false;
    }
    // Before a wait, every read already whole goes on, to be answered while
    // the input is waited for.
    const std::size_t cut = cutter_.last_read_end();
    // Nothing whole to hand on before the wait, and no answers to flush (an
    // empty chunk would carry the flush for those before it): the start of
    // a value stays where it is, to be read on after the wait.
    if (must_wait && cut == 0 && !unflushed) return Filled::keep_until_input;
    // The bytes after the cut, part of a token perhaps, open the next chunk.
    const std::size_t rest = bytes.size() - cut;
    if (cut == 0 && chunk.held_short.dropped != 0) {
        left_over_held_short_ = chunk.held_short;
        chunk.held_short = {};
    }
    left_over_.reserve_more(rest);
    if (rest != 0) std::memcpy(left_over_.data(), bytes.data() + cut, rest);
    left_over_.resize(rest);
    bytes.resize(cut);
    cutter_.cut_at(cut);
    chunk.flush_after = must_wait;
    return must_wait ? Filled::hand_on_then_wait : Filled::hand_on;
}

