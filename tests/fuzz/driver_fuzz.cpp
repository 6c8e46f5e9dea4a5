// Fuzz target: the batch loop over arbitrary input, with a count or values
// only, input cut into reads wherever the fuzzer likes, and an output sink
// that fails past a limit the fuzzer picks, so a huge count ends once the
// answers overflow it. The bytes that reach the sink must be the answers the
// scanf version of the program gives, and the outcome must say why the run
// stopped; for a token that is not a number, the reader must tell its line
// and first bytes without consuming it. Memory is bounded by the fuzzer's
// -rss_limit_mb and -malloc_limit_mb.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "driver/writing/answer_writer.h"
#include "driver/pipeline/batch.h"
#include "driver/pipeline/worker_pool.h"
#include "fuzz_bytes.h"
#include "fuzz_check.h"
#include "fuzz_source.h"
#include "support/reused_storage.h"
#include <cofactor-count/divisor_rule.h>
#include "support/limited_sink.h"
#include "support/scanf_stream.h"

namespace {

struct Expected {
    std::string& output;  // cut off once longer than the sink's limit
    bool read_error = false;
    // Values only: the token that stopped the reading.
    bool not_a_number = false;
    std::uint64_t line = 0;
    std::string token{};  // its first TOKEN_BYTES bytes
    std::uint64_t consumed = 0;
};

// As many bytes of a token as the program looks at to show it.
constexpr std::size_t TOKEN_BYTES = 17;

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

void append_answer(std::string& out, std::int64_t value) {
    char line[16];
    const int n = std::snprintf(line, sizeof line, "%d\n", cofactor_count::count_large_cofactor_divisors(value));
    out.append(line, static_cast<std::size_t>(n));
}

// Appends `lines` more copies of the last line, or as many as take the output
// past `limit`, doubling what is copied each time.
void repeat_last_line(std::string& out, std::int64_t lines, std::size_t limit) {
    const std::size_t start = out.rfind('\n', out.size() - 2) + 1;
    const std::size_t line_size = out.size() - start;
    std::size_t wanted = static_cast<std::size_t>(lines) * line_size;
    if (wanted > limit + line_size) wanted = (limit / line_size + 1) * line_size;
    while (wanted > 0) {
        const std::size_t chunk = std::min(wanted, out.size() - start);
        out.append(out, start, chunk);
        wanted -= chunk;
    }
}

// The scanf version of the program on the same bytes, into `expected.output`.
// When the source ends with an error, the run stops at the first read that
// has to go past the end.
void run_scanf_version(std::string_view input, bool ends_with_error, std::size_t limit, Expected& expected) {
    expected.output.clear();
    ScanfStream stream(input);
    const std::optional<std::int64_t> count = stream.read();
    if (!count) {
        expected.read_error = ends_with_error && stream.at_end();
        return;
    }
    std::int64_t value = 0;
    for (std::int32_t left = cases_to_run(*count); left > 0 && expected.output.size() <= limit; --left) {
        const std::uint64_t before = stream.position();
        const std::optional<std::int64_t> read = stream.read();
        if (read) {
            value = *read;
        } else if (ends_with_error && stream.at_end()) {
            expected.read_error = true;
            return;
        }
        append_answer(expected.output, value);
        if (!read && stream.position() == before) {
            // Nothing more can be read: every later case repeats this answer.
            repeat_last_line(expected.output, left - 1, limit);
            return;
        }
    }
}

// The scanf version reading values only: to the end of input, or to a token
// fscanf cannot read, whose line and first bytes are taken from the input.
void run_scanf_values_only(std::string_view input, bool ends_with_error, std::size_t limit, Expected& expected) {
    expected.output.clear();
    ScanfStream stream(input);
    while (expected.output.size() <= limit) {
        const std::uint64_t before = stream.position();
        const std::optional<std::int64_t> read = stream.read();
        if (read) {
            append_answer(expected.output, *read);
            continue;
        }
        if (ends_with_error && stream.at_end()) {
            expected.read_error = true;
            return;
        }
        std::size_t start = static_cast<std::size_t>(before);
        while (start < input.size() && is_space(input[start])) ++start;
        if (start == input.size()) return;
        expected.not_a_number = true;
        expected.line = 1 + static_cast<std::uint64_t>(std::count(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(start), '\n'));
        std::size_t end = start;
        while (end < input.size() && end - start < TOKEN_BYTES && !is_space(input[end])) ++end;
        expected.token = std::string(input.substr(start, end - start));
        expected.consumed = stream.position();
        return;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzBytes bytes(data, size);
    const std::uint8_t flags = bytes.take();
    // Mostly within the writer's first block, which keeps huge counts cheap;
    // the top few choices let the first block through and stop the second.
    const std::size_t limit = std::size_t{bytes.take()} * (AnswerWriter::BUFFER_SIZE / 240) + (flags >> 4);
    SourceScript script = take_source_script(bytes);
    const bool ends_with_error = script.ends_with_error;
    const std::string_view input = bytes.rest();

    static std::string written_storage;
    static std::string expected_storage;
    LimitedSink sink(written_storage, limit);
    const Reused<AnswerWriter> writer(sink);
    ScriptedSource source(std::string(input), std::move(script));
    if ((flags & 0x01) != 0) {
        source.before_read = [&writer] {
            if (writer->flush()) return true;
            errno = writer->error();
            return false;
        };
    }
    const bool values_only = (flags & 0x02) != 0;

    WorkerPool no_workers(0);
    const BatchRun run =
        run_batch(source, *writer, no_workers, values_only ? InputForm::values_only : InputForm::counted);
    const BatchOutcome outcome = run.outcome;
    const bool flushed = outcome != BatchOutcome::write_failed && writer->flush();
    Expected expected{expected_storage};
    if (values_only) {
        run_scanf_values_only(input, ends_with_error, limit, expected);
    } else {
        run_scanf_version(input, ends_with_error, limit, expected);
    }
    const std::string& written = sink.written();

    if (sink.failed()) {
        FUZZ_CHECK(expected.output.size() > limit, "sink failed at %zu bytes, but the answers take %zu", limit,
                   expected.output.size());
        FUZZ_CHECK(expected.output.compare(0, written.size(), written) == 0,
                   "the %zu bytes written differ from the scanf version's", written.size());
        FUZZ_CHECK(outcome != BatchOutcome::completed || !flushed, "a failed write went unnoticed");
    } else {
        FUZZ_CHECK(flushed, "flush failed with nothing refused");
        FUZZ_CHECK(written == expected.output, "wrote %zu bytes, the scanf version %zu (or they differ)",
                   written.size(), expected.output.size());
        const BatchOutcome want = expected.read_error     ? BatchOutcome::read_failed
                                  : expected.not_a_number ? BatchOutcome::not_a_number
                                                          : BatchOutcome::completed;
        FUZZ_CHECK(outcome == want, "outcome %d, expected %d", static_cast<int>(outcome), static_cast<int>(want));
        if (outcome == BatchOutcome::not_a_number) {
            // As the program reports it: the line and the token, which the
            // reader may read on to see but must not consume.
            FUZZ_CHECK(run.token_line == expected.line, "line %llu, expected %llu",
                       static_cast<unsigned long long>(run.token_line), static_cast<unsigned long long>(expected.line));
            FUZZ_CHECK(run.token == expected.token, "token of %zu bytes, expected %zu (or they differ)",
                       run.token.size(), expected.token.size());
            FUZZ_CHECK(run.consumed == expected.consumed, "consumed %llu, scanf %llu",
                       static_cast<unsigned long long>(run.consumed),
                       static_cast<unsigned long long>(expected.consumed));
        }
    }
    return 0;
}
