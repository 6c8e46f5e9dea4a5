// Takes the chunks' answers back in input order and writes them, applying
// what only the whole input knows: the count, the answer a failed read
// repeats across a chunk's start, where the reading stops, the line of a
// token that is not a number, and, after a failed write, where the answers
// that went out end in the input.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>

#include "driver/writing/answer_writer.h"
#include "driver/pipeline/batch_run.h"
#include "driver/streams/byte_channels.h"
#include "driver/pipeline/input_chunk.h"
#include "driver/reading/input_form.h"

class OrderedOutput {
public:
    // `cases`: those to answer (unlimited without a count). `consumed_before`:
    // the input bytes before the first chunk (the count's). `input`, which
    // began at `input_offset` in its file, if it is one: read again there
    // after a failed write that took part of a block.
    OrderedOutput(AnswerWriter& writer, InputForm form, std::uint64_t cases, std::uint64_t consumed_before,
                  InputSource& input, std::uint64_t input_offset);

    // Writes the answers of the next chunk, which has been read. Returns
    // false once the batch has ended, here or before: no chunk after it is
    // wanted.
    bool take(const InputChunk& chunk);

    // The chunk whose answers the output last handed on part-way, which it
    // reads again should a later write fail: it must stay as it is until
    // this names another or none. Null when none.
    const InputChunk* chunk_kept() const { return written_.chunk; }

    // Hands on every answer left; then the batch as it ended.
    const BatchRun& finish();
    // The same once memory ran out, so that no more chunk comes: the batch
    // ends out_of_memory, just after the last case handed on, or, should
    // handing them on fail, where a failed write leaves it.
    const BatchRun& finish_out_of_memory();

private:
    // Where a chunk's answer lines went in the output: the cases at its start
    // that repeat the answer before it, each a line of `repeat_line` bytes,
    // then `line_bytes` of its own lines, then lines of cases left when the
    // reading stopped in it.
    struct ChunkOutput {
        std::uint64_t output_start = 0;
        std::uint64_t input_start = 0;
        std::uint64_t repeats = 0;
        std::size_t repeat_line = 0;
        std::size_t line_bytes = 0;
        std::uint64_t consumed_after_last_case_before = 0;
        bool taking = false;  // its lines are still being handed on
    };

    // The answer a failed read repeats: the last written, or 0's before any.
    std::int32_t previous_answer() const;
    bool put_repeated(std::int32_t answer, std::uint64_t times);
    bool put_lines(const char* lines, std::size_t size);
    bool end(BatchOutcome outcome);
    // The writer failed while `chunk` (null: none) was being taken.
    bool failed_write(const InputChunk* chunk);
    // Just after the last case whose line the failed write took whole, the
    // case ending at `consumed` the last of the blocks taken whole before it.
    std::uint64_t consumed_by_failed_block(const InputChunk* chunk, std::uint64_t consumed) const;
    // Where `cases` more cases after `consumed` end, read again in the file;
    // `consumed` itself when the input cannot be read again.
    std::uint64_t consumed_read_again(std::uint64_t consumed, std::uint64_t cases) const;
    // Hands on the chunk's answer lines and applies how its reading ended
    // (the count, a word, a token, a read error, the end of the input),
    // ending the batch as it calls for. Returns as take().
    bool take_lines(const InputChunk& chunk);
    // The count is reached in `chunk`, which began with `cases` cases to go.
    bool end_at_count(const InputChunk& chunk, std::uint64_t cases);
    // The input bytes up to the end of the case whose line ends the
    // `bytes`th byte of the output of `chunk`.
    std::uint64_t consumed_by_output(const InputChunk& chunk, const ChunkOutput& output, std::uint64_t bytes) const;
    // Notes how far the sink has taken the output, once `chunk` is taken.
    void note_written(const InputChunk& chunk);
    // The output bytes the sink took in blocks it took whole.
    std::uint64_t bytes_in_whole_blocks() const {
        return writer_.bytes_written() - writer_.bytes_taken_of_failed_block();
    }

    AnswerWriter& writer_;
    const InputForm form_;
    InputSource& input_;
    const std::uint64_t input_offset_;
    std::uint64_t remaining_;
    // Where the next reader of a file would start, counted three ways in
    // input bytes: the one place these counts are kept.
    struct ConsumedLedger {
        // Every byte of the chunks taken, the white space after their last
        // case too.
        std::uint64_t taken = 0;
        // Up to the end of the last case handed to the writer: where that
        // white space starts.
        std::uint64_t after_last_case = 0;
        // Up to where the sink's output ends, when that is known without a
        // chunk (Written::chunk null): at or before the last case handed
        // on, as the sink took at most what it was handed.
        std::uint64_t written = 0;
        // Between chunks, until the batch ends:
        //   written <= after_last_case <= taken
        // Checked in debug and sanitizer builds.
        void check() const {
            assert(written <= after_last_case);
            assert(after_last_case <= taken);
        }
        // The bytes up to `bytes` of `chunk`, the next after those taken.
        std::uint64_t into(const InputChunk& chunk, std::uint64_t bytes) const {
            return taken + chunk.input_bytes(static_cast<std::size_t>(bytes));
        }
    };
    ConsumedLedger consumed_;
    std::uint64_t newlines_ = 0;
    bool has_answer_ = false;
    std::int32_t last_answer_ = 0;
    bool ended_ = false;
    BatchRun run_;

    std::uint64_t output_bytes_ = 0;  // handed to the writer
    ChunkOutput current_;             // of the chunk being taken
    // Where the output the sink has taken ends in the input: known, or in
    // `chunk`, whose output is described by `output`.
    struct Written {
        std::uint64_t output_end = 0;
        const InputChunk* chunk = nullptr;
        ChunkOutput output;
    };
    Written written_;
};
