// The reading thread's part of the batch: fills a chunk from the input and
// the bytes left over from the last, and cuts it where its last whole read
// ends, the bytes after the cut kept to open the next; a digit run longer
// than a chunk held short, and a token that stops the reading ending the
// input. Only I/O: where the chunk ends, whether it is held short, whether
// the input ends at a stop and whether the bytes around a cut may decide it
// are the cutter's to say (ReadCutter), whether a chunk is read by range
// may_read_by_range's. No threads: the pipeline decides what becomes of each
// chunk. From a regular file it reads only the bytes around each cut, and
// leaves the bytes before them for whoever reads the chunk to read where
// they lie (read_file_range), so that no one thread copies every byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "driver/streams/byte_channels.h"
#include "driver/pipeline/input_chunk.h"
#include "driver/reading/input_form.h"
#include "driver/reading/range_reading.h"
#include "driver/reading/read_cutter.h"

class ChunkFiller {
public:
    // `token_bytes`: how much of a token that is not a number the message
    // shows, and one more.
    ChunkFiller(InputSource& input, InputForm form, std::size_t chunk_bytes, std::size_t token_bytes);

    // The first chunk opens with `bytes`, read from the input before (past
    // the count); `input_ended` with `input_error` when the input ended
    // there.
    void start_with(std::string_view bytes, bool input_ended, int input_error);

    enum class Filled {
        hand_on,            // the chunk is to be handed on
        hand_on_then_wait,  // and then the input waited for
        // Nothing whole before a read that may wait, and nothing to flush: the
        // chunk holds the start of a read, to be filled on (`resumed`) once
        // the input has been waited for.
        keep_until_input,
    };
    // Fills `chunk` up to a whole chunk or, when a read may wait, to what
    // has arrived. `input_waited_for`: the input was just waited for, so a
    // read will not wait. `unflushed`: chunks handed on wait for a flush, so
    // an empty chunk is worth handing on before a wait.
    Filled fill(InputChunk& chunk, bool input_waited_for, bool resumed, bool unflushed);

    // Workers run from now on, to read the ranges a chunk leaves unread
    // (may_read_by_range). The reading thread, once it has started them.
    void workers_run() { workers_run_ = true; }

    // Where claimed ranges may take over from the reading thread: just after
    // a chunk cut by range, the file read up to `offset`, the bytes after
    // the cut (`opening`) the start of the next read. None after a chunk
    // read in order, which may leave a read held short or a stop pending.
    struct RangeStart {
        std::uint64_t offset = 0;
        std::string_view opening;
    };
    std::optional<RangeStart> range_start() const;
    // The claimed ranges read the file up to where the input now stands, the
    // end of a chunk, where a read starts: the next chunk starts there.
    void restart_at_read_start();

private:
    // What decides whether this filler's chunks may be read by range.
    RangeReading range_reading() const {
        return {.regular_file = reads_at_offsets_, .workers_run = workers_run_, .tail_bytes = tail_bytes_};
    }
    // From a regular file: reads only the last bytes of a whole chunk, cuts
    // there and leaves the bytes before them to read (InputChunk::unread).
    // False, nothing changed but the bytes past the chunk's own, when those
    // bytes cannot tell where the chunk ends: then it is read as from a pipe.
    bool fill_around_cut(InputChunk& chunk);
    // Holds a chunk that is one long value short where the cutter says.
    void hold_short(InputChunk& chunk);

    InputSource& input_;
    const std::size_t chunk_bytes_;
    const bool reads_at_offsets_;  // the input is a regular file
    bool workers_run_ = false;
    const std::size_t tail_bytes_;
    const ReadCutter fresh_cutter_;
    bool cut_by_range_ = false;  // the last chunk filled was
    bool offset_known_ = false;  // whether file_offset_ is where reads in order read
    std::uint64_t file_offset_ = 0;
    ReadCutter cutter_;          // where the chunk being filled may end
    ByteBuffer left_over_;       // the bytes after the last chunk's cut
    HeldShort left_over_held_short_;  // when those are a value held short
    bool input_ended_ = false;
    int input_error_ = 0;
};

// Reads the bytes of a regular file that `chunk` leaves to whoever reads it.
// Should the file have shrunk since its reading thread read the bytes
// around the cut, or the read fail, the bytes read end the input, the error
// with them. Any thread.
void read_file_range(InputSource& input, InputChunk& chunk);
