// What a threads_fuzz input stands for, taken from its bytes, and the bytes
// that stand for a given one: the target decodes with the one, the seed
// writer encodes with the other, and the seed test holds each checked-in
// seed to what its name says. A change of layout is made here, on both sides.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "driver/writing/answer_writer.h"
#include "driver/pipeline/batch_run.h"
#include "driver/reading/input_form.h"
#include "fuzz_bytes.h"
#include "fuzz_source.h"
#include "support/scripted_source.h"

struct ThreadsFuzzInput {
    unsigned threads = 2;  // 2 to 5
    std::size_t chunk_bytes = 1;
    std::size_t chunks_in_flight = 1;  // 1 to 8
    std::size_t sink_limit = 0;
    InputForm form = InputForm::counted;
    // Whether the run on threads reads a file (by ranges where the bytes
    // around a cut tell where it falls); the run on one thread reads the
    // same bytes in order as a pipe. `script.file` is left false for that.
    bool file = false;
    // A file's reads never wait: `waits` is then {false}.
    SourceScript script;
    std::string input;
};

// Bytes in order: a shape byte, the chunk choice, the output's limit, the
// source script (fuzz_source.h), the waits, then the input.
namespace threads_fuzz_layout {

// Shape byte.
constexpr unsigned THREADS_SHIFT = 0, THREADS_MASK = 0x03;    // threads - 2
constexpr unsigned IN_FLIGHT_SHIFT = 2, IN_FLIGHT_MASK = 0x07;  // chunks in flight - 1
constexpr std::uint8_t LIMIT_PLUS_ONE = 0x20;
constexpr std::uint8_t ANSWERS_AFTER_WAITING = 0x40;  // the answers go out before the reader waits
constexpr std::uint8_t VALUES_ONLY = 0x80;

// Chunk choice: below LARGE_CHUNKS, 1 + choice % 64 bytes (mostly tiny
// chunks, so that many are in flight on a small input and their ends fall
// everywhere); from it, 256 bytes shifted by the low 4 bits, up to the
// program's own chunk size. Bit 6 against bit 0, which picks the size among
// small chunks, says whether the input is a file.
constexpr std::uint8_t LARGE_CHUNKS = 0xf0;
constexpr std::size_t SMALL_CHUNKS = 64;
constexpr std::size_t LARGE_CHUNK_BASE = 256;

inline std::size_t chunk_bytes(std::uint8_t choice) {
    return choice < LARGE_CHUNKS ? 1 + choice % SMALL_CHUNKS
                                 : std::min(LARGE_CHUNK_BASE << (choice & 0x0f), ChunkSizes{}.chunk_bytes);
}
inline bool file(std::uint8_t choice) { return ((choice >> 6 ^ choice) & 1) != 0; }

// Output limit: the limit byte times this, plus one with LIMIT_PLUS_ONE.
// Mostly within the writer's first block, as in driver_fuzz; the top
// choices let the first block through and stop the second.
constexpr std::size_t LIMIT_STEP = AnswerWriter::BUFFER_SIZE / 240;

// Waits byte: the number of pieces in the pattern (low 3 bits, 0 for "every
// read may wait"), then one bit per piece from bit 3 up: set if the read that
// begins it may wait. Bits run out after five; the sixth and seventh never
// wait.
constexpr unsigned WAIT_COUNT_MASK = 0x07;
constexpr unsigned WAIT_BITS_SHIFT = 3;

}  // namespace threads_fuzz_layout

inline ThreadsFuzzInput decode_threads_fuzz_input(FuzzBytes& bytes) {
    namespace layout = threads_fuzz_layout;
    ThreadsFuzzInput in;
    const std::uint8_t shape = bytes.take();
    in.threads = 2 + (shape >> layout::THREADS_SHIFT & layout::THREADS_MASK);
    in.chunks_in_flight = 1 + (shape >> layout::IN_FLIGHT_SHIFT & layout::IN_FLIGHT_MASK);
    in.form = (shape & layout::VALUES_ONLY) != 0 ? InputForm::values_only : InputForm::counted;
    const std::uint8_t chunk_choice = bytes.take();
    in.chunk_bytes = layout::chunk_bytes(chunk_choice);
    in.file = layout::file(chunk_choice);
    in.sink_limit = std::size_t{bytes.take()} * layout::LIMIT_STEP + ((shape & layout::LIMIT_PLUS_ONE) != 0 ? 1 : 0);
    in.script = take_source_script(bytes);
    // No piece sizes: the whole input is one send. Were each read a send of
    // its own, where the reads may wait would follow how much each asks for,
    // which the chunk size sets: the run on threads, reading in small
    // chunks, would wait (and flush) where one thread, reading the same
    // bytes at once, does not, as no pipe does with those bytes there.
    if (in.script.pieces.empty()) in.script.pieces = {REST_OF_INPUT_PIECE};
    const std::uint8_t waits = bytes.take();
    for (unsigned i = 0; i < (waits & layout::WAIT_COUNT_MASK); ++i) {
        in.script.waits.push_back((waits >> (layout::WAIT_BITS_SHIFT + i) & 1) != 0);
    }
    in.script.answers_while_waiting = (shape & layout::ANSWERS_AFTER_WAITING) == 0;
    if (in.file) in.script.waits = {false};
    in.input = std::string(bytes.rest());
    return in;
}

// The bytes that decode to `in`; std::invalid_argument names what no bytes
// can stand for.
inline std::string encode_threads_fuzz_input(const ThreadsFuzzInput& in) {
    namespace layout = threads_fuzz_layout;
    const auto fail = [](const char* what) { throw std::invalid_argument(what); };
    if (in.threads < 2 || in.threads - 2 > layout::THREADS_MASK) fail("threads out of range");
    if (in.chunks_in_flight < 1 || in.chunks_in_flight - 1 > layout::IN_FLIGHT_MASK) fail("chunks in flight out of range");
    if (in.script.file) fail("script.file is the target's to set");
    if (in.sink_limit % layout::LIMIT_STEP > 1 || in.sink_limit / layout::LIMIT_STEP > 0xff) fail("limit not a step or one past");

    std::uint8_t chunk_choice = 0;
    bool chunk_found = false;
    for (unsigned choice = 0; choice <= 0xff && !chunk_found; ++choice) {
        const auto c = static_cast<std::uint8_t>(choice);
        chunk_found = layout::chunk_bytes(c) == in.chunk_bytes && layout::file(c) == in.file;
        if (chunk_found) chunk_choice = c;
    }
    if (!chunk_found) fail("no chunk choice gives this size, file or not");

    std::uint8_t waits = 0;
    if (in.file) {
        if (in.script.waits != std::vector<bool>{false}) fail("a file's reads never wait: waits must be {false}");
    } else {
        const std::vector<bool>& pattern = in.script.waits;
        if (pattern.size() > layout::WAIT_COUNT_MASK) fail("too many reads in the waits pattern");
        waits = static_cast<std::uint8_t>(pattern.size());
        for (std::size_t i = 0; i < pattern.size(); ++i) {
            if (!pattern[i]) continue;
            if (layout::WAIT_BITS_SHIFT + i >= 8) fail("only the first five reads can wait");
            waits |= static_cast<std::uint8_t>(1u << (layout::WAIT_BITS_SHIFT + i));
        }
    }

    std::uint8_t shape = static_cast<std::uint8_t>((in.threads - 2) << layout::THREADS_SHIFT |
                                                   (in.chunks_in_flight - 1) << layout::IN_FLIGHT_SHIFT);
    if (in.sink_limit % layout::LIMIT_STEP == 1) shape |= layout::LIMIT_PLUS_ONE;
    if (!in.script.answers_while_waiting) shape |= layout::ANSWERS_AFTER_WAITING;
    if (in.form == InputForm::values_only) shape |= layout::VALUES_ONLY;

    std::string bytes;
    bytes += static_cast<char>(shape);
    bytes += static_cast<char>(chunk_choice);
    bytes += static_cast<char>(in.sink_limit / layout::LIMIT_STEP);
    // One send of the whole input is what no piece sizes decode to.
    SourceScript script = in.script;
    if (script.pieces == std::vector<std::size_t>{REST_OF_INPUT_PIECE}) script.pieces.clear();
    bytes += put_source_script(script);
    bytes += static_cast<char>(waits);
    bytes += in.input;
    return bytes;
}
