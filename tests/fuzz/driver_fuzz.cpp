// Fuzz target: the batch loop over arbitrary input, input cut into reads
// wherever the fuzzer likes, and an output sink that fails past a limit the
// fuzzer picks, so a huge count ends once the answers overflow it. The bytes
// that reach the sink must be the answers the scanf version of the program
// gives, and the outcome must say why the run stopped. Memory is bounded by
// the fuzzer's -rss_limit_mb and -malloc_limit_mb.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "driver/answer_writer.h"
#include "driver/batch.h"
#include "driver/case_answerer.h"
#include "driver/case_reader.h"
#include "driver/worker_pool.h"
#include "fuzz_bytes.h"
#include "fuzz_check.h"
#include "fuzz_source.h"
#include "support/reused_storage.h"
#include "rule/divisor_rule.h"
#include "support/limited_sink.h"
#include "support/scanf_stream.h"

namespace {

struct Expected {
    std::string& output;  // cut off once longer than the sink's limit
    bool read_error = false;
};

void append_answer(std::string& out, std::int64_t value) {
    char line[16];
    const int n = std::snprintf(line, sizeof line, "%d\n", count_large_cofactor_divisors(value));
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
    const Reused<CaseReader> reader(source);

    WorkerPool no_workers(0);
    CaseAnswerer answers(*writer, no_workers);
    const BatchOutcome outcome = run_batch(*reader, answers);
    const bool flushed = outcome != BatchOutcome::write_failed && writer->flush();
    Expected expected{expected_storage};
    run_scanf_version(input, ends_with_error, limit, expected);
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
        const BatchOutcome want = expected.read_error ? BatchOutcome::read_failed : BatchOutcome::completed;
        FUZZ_CHECK(outcome == want, "outcome %d, expected %d", static_cast<int>(outcome), static_cast<int>(want));
    }
    return 0;
}
