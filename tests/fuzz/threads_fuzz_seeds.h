// The seeds of threads_fuzz, each named for what it sets the target to try:
// the seed writer encodes them into tests/fuzz/corpus/threads/, and the seed
// test holds the files there to these rows. A seed is added here, then
// written: `threads_fuzz_seed_writer tests/fuzz/corpus/threads`.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "threads_fuzz_input.h"

struct ThreadsFuzzSeed {
    std::string name;
    ThreadsFuzzInput input;
};

namespace threads_fuzz_seed_parts {

// More than any seed writes but output_fails and file_output_fails.
constexpr std::size_t OUTPUT_ROOM = 255 * threads_fuzz_layout::LIMIT_STEP;
// One step: the first few answers go out, the rest fail.
constexpr std::size_t OUTPUT_FAILS_EARLY = threads_fuzz_layout::LIMIT_STEP;

// `count` lines of values near 10^18, 977 apart: every line as long as the
// next, so that chunk ends fall at every place in a line.
inline std::string stepped_values(int count) {
    std::string lines;
    for (int i = 0; i < count; ++i) lines += std::to_string(1'000'000'000'000'000'000LL + 977LL * i) + "\n";
    return lines;
}

inline std::string repeated(const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += text;
    return all;
}

// Reads that never wait, as a file's always are (the decoder says so
// whatever the waits byte); a pipe's unless a row says otherwise. Without
// piece sizes the input is one send.
inline SourceScript reads(std::vector<std::size_t> pieces = {REST_OF_INPUT_PIECE}, bool ends_with_error = false) {
    return {.pieces = std::move(pieces), .ends_with_error = ends_with_error, .waits = {false}};
}

}  // namespace threads_fuzz_seed_parts

inline std::vector<ThreadsFuzzSeed> threads_fuzz_seeds() {
    using namespace threads_fuzz_seed_parts;
    const InputForm counted = InputForm::counted;
    const InputForm values_only = InputForm::values_only;
    const std::string long_digits = "3 " + std::string(40, '0') + "12 " + std::string(30, '9') + "-5";
    const std::string glued_tail = "7\n" + std::string(80, '0') + "x" + std::string(40, 'y');
    SourceScript waits_some = reads({3, 1, 5});
    waits_some.waits = {true, false, true};
    SourceScript answers_after = waits_some;
    answers_after.answers_while_waiting = false;
    SourceScript every_read_may_wait = reads({4});
    every_read_may_wait.waits = {};
    SourceScript glued_waits = reads({6, 2});
    glued_waits.waits = {true, true};

    // name, then threads, chunk bytes, chunks in flight, output limit, form, file, script, input.
    return {
        // Pipes.
        {"sample", {2, 16, 3, OUTPUT_ROOM, counted, false, reads(), "2\n1000000000000000000\n1000000000000000\n"}},
        {"count_beyond_the_values_then_a_word", {2, 4, 3, OUTPUT_ROOM, counted, false, reads(), "10000 5 x"}},
        {"failed_reads", {3, 3, 3, OUTPUT_ROOM, counted, false, reads(), "9 1 --5 - 5 +-3 12abc 7\n"}},
        {"long_digit_runs", {2, 8, 3, OUTPUT_ROOM, counted, false, reads(), long_digits}},
        {"many_chunks", {5, 64, 3, OUTPUT_ROOM, counted, false, reads(), "60\n" + stepped_values(60)}},
        {"no_count_glued_tail_then_word", {2, 10, 3, OUTPUT_ROOM, values_only, false, reads(), glued_tail}},
        {"no_count_read_error", {2, 30, 3, OUTPUT_ROOM, values_only, false, reads({REST_OF_INPUT_PIECE}, true), stepped_values(60)}},
        {"no_count_value_glued_to_sign_before_letter",
         {2, 3, 3, OUTPUT_ROOM, values_only, false, glued_waits, "5 6\n1999-x"}},
        {"no_count_word_after_chunks",
         {2, 40, 3, OUTPUT_ROOM, values_only, false, reads(), stepped_values(60) + "word\n"}},
        {"output_fails",
         {2, 32, 3, OUTPUT_FAILS_EARLY, counted, false, reads(), "200\n" + repeated(stepped_values(60), 4)}},
        {"pieces_and_waits", {2, 6, 3, OUTPUT_ROOM, counted, false, waits_some, "9\n5-3 1000000000000000000\n-\n7 8 9 10 11"}},
        {"pieces_and_waits_answers_after",
         {2, 6, 3, OUTPUT_ROOM, counted, false, answers_after, "9\n5-3 1000000000000000000\n-\n7 8 9 10 11"}},
        {"read_error_in_flight", {2, 20, 3, OUTPUT_ROOM, counted, false, reads({REST_OF_INPUT_PIECE}, true), "80\n" + stepped_values(60)}},
        {"run_of_signs", {4, 2, 3, OUTPUT_ROOM, counted, false, reads(), "20 " + repeated("+-", 16)}},
        {"values_joined_by_signs", {2, 5, 3, OUTPUT_ROOM, counted, false, reads(), "12\n1-1-1+1000000000000001-2-3+-+-5\n"}},
        {"every_read_may_wait", {3, 7, 2, OUTPUT_ROOM, counted, false, every_read_may_wait, "20\n" + stepped_values(20)}},
        {"five_threads_one_in_flight", {5, 9, 1, OUTPUT_ROOM, counted, false, reads(), "30\n" + stepped_values(30)}},
        {"four_threads_eight_in_flight_no_count", {4, 9, 8, OUTPUT_ROOM, values_only, false, reads(), stepped_values(30)}},
        {"pipe_large_chunks", {3, 512, 4, OUTPUT_ROOM, counted, false, reads(), "100\n" + stepped_values(100)}},
        // Files: the run on threads reads them by ranges once workers run,
        // the run on one thread in order as a pipe.
        {"file_read_by_ranges", {3, 48, 4, OUTPUT_ROOM, counted, true, reads(), "60\n" + stepped_values(60)}},
        {"file_read_by_ranges_no_count", {4, 64, 5, OUTPUT_ROOM, values_only, true, reads(), stepped_values(60)}},
        // Chunks of one byte leave no end to read around a cut: in order.
        {"file_read_in_order", {2, 1, 6, OUTPUT_ROOM, counted, true, reads(), "12\n" + stepped_values(12)}},
        {"file_large_chunks", {5, 256, 3, OUTPUT_ROOM, counted, true, reads(), "100\n" + stepped_values(100)}},
        {"file_in_pieces_no_count", {3, 40, 3, OUTPUT_ROOM, values_only, true, reads({7, 3}), stepped_values(40) + "word\n"}},
        {"file_read_error", {2, 32, 3, OUTPUT_ROOM, counted, true, reads({REST_OF_INPUT_PIECE}, true), "80\n" + stepped_values(60)}},
        {"file_read_error_no_count", {4, 30, 2, OUTPUT_ROOM, values_only, true, reads({REST_OF_INPUT_PIECE}, true), stepped_values(60)}},
        {"file_long_digit_runs", {2, 8, 3, OUTPUT_ROOM, counted, true, reads(), long_digits}},
        {"file_count_beyond_the_values_then_a_word", {3, 4, 3, OUTPUT_ROOM, counted, true, reads(), "10000 5 x"}},
        {"file_output_fails",
         {5, 32, 3, OUTPUT_FAILS_EARLY, counted, true, reads(), "200\n" + repeated(stepped_values(60), 4)}},
        // Files whose ranges the workers claim once a chunk has been cut by
        // range, the count's reader taking no more than a chunk. Without a
        // count the first read takes 4 KiB in order, so those are longer.
        {"file_claimed_ranges", {4, 48, 6, OUTPUT_ROOM, counted, true, reads(), "200\n" + stepped_values(200)}},
        {"file_claimed_count_reached_in_a_later_range",
         {3, 40, 5, OUTPUT_ROOM, counted, true, reads(), "120\n" + stepped_values(200)}},
        {"file_claimed_ranges_no_count", {4, 48, 6, OUTPUT_ROOM, values_only, true, reads(), stepped_values(400)}},
        {"file_claimed_word_in_a_later_range_no_count",
         {3, 40, 5, OUTPUT_ROOM, values_only, true, reads(), stepped_values(300) + "word\n" + stepped_values(20)}},
        {"file_claimed_long_run_in_a_later_range_no_count",
         {5, 32, 8, OUTPUT_ROOM, values_only, true, reads(),
          stepped_values(250) + std::string(200, '7') + "\n" + stepped_values(50)}},
        {"file_claimed_output_fails_no_count",
         {5, 60, 8, OUTPUT_FAILS_EARLY, values_only, true, reads(), repeated(stepped_values(60), 7)}},
        {"file_claimed_in_pieces_read_error_no_count",
         {2, 36, 3, OUTPUT_ROOM, values_only, true, reads({5, 11}, true), stepped_values(300)}},
        {"file_claimed_ends_inside_a_value_no_count",
         {3, 40, 4, OUTPUT_ROOM, values_only, true, reads(), stepped_values(300) + "12345"}},
    };
}
