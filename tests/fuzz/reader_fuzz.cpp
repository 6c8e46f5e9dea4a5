// Fuzz target: CaseReader against glibc's fscanf("%lld") on the same bytes,
// cut into reads wherever the fuzzer likes, read one value at a time or, as
// the batch loop reads, plain values many at a time. Values, failures and bytes
// consumed must agree after every read, and the reader must report a source
// error exactly when it ran into one.
#include <cerrno>
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "driver/reading/scanf_integer_reader.h"
#include "fuzz_bytes.h"
#include "fuzz_check.h"
#include "fuzz_source.h"
#include "support/reused_storage.h"
#include "support/scanf_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzBytes bytes(data, size);
    SourceScript script = take_source_script(bytes);
    // 0: one read_integer at a time; else plain values up to this many at
    // once, as the batch loop reads them.
    const std::size_t plain_at_once = bytes.take() % 9;
    const bool ends_with_error = script.ends_with_error;
    const std::string_view input = bytes.rest();

    ScriptedSource source(std::string(input), std::move(script));
    const Reused<CaseReader> reader(source);
    ScanfStream expected(input);

    // Every read that succeeds consumes a byte; a failure that consumes
    // nothing repeats for good, so a second one in a row ends the run.
    int idle_failures = 0;
    std::int64_t plain[8];
    for (std::size_t read = 0; idle_failures < 2;) {
        const std::size_t got = plain_at_once == 0 ? 0 : reader->read_plain_values(plain, plain_at_once);
        FUZZ_CHECK(got <= plain_at_once, "read %zu: %zu plain values, at most %zu asked for", read, got, plain_at_once);
        for (std::size_t i = 0; i < got; ++i, ++read) {
            const std::optional<std::int64_t> want = expected.read();
            FUZZ_CHECK(want.has_value(), "read %zu: reader read a plain value, fscanf failed", read);
            FUZZ_CHECK(plain[i] == *want, "read %zu: reader %" PRId64 ", fscanf %" PRId64, read, plain[i], *want);
        }
        if (got == 0) {
            const std::uint64_t before = expected.position();
            const std::optional<std::int64_t> want = expected.read();

            constexpr std::int64_t untouched = 0x5a5a5a5a5a5a5a5a;
            std::int64_t value = untouched;
            const bool ok = reader->read_integer(value);

            FUZZ_CHECK(ok == want.has_value(), "read %zu: reader %s, fscanf %s", read, ok ? "read" : "failed",
                       want ? "read" : "failed");
            if (ok) {
                FUZZ_CHECK(value == *want, "read %zu: reader %" PRId64 ", fscanf %" PRId64, read, value, *want);
            } else {
                FUZZ_CHECK(value == untouched, "read %zu: failed read changed the value to %" PRId64, read, value);
            }
            idle_failures = !ok && expected.position() == before ? idle_failures + 1 : 0;
            ++read;
        }
        FUZZ_CHECK(reader->consumed() == expected.position(), "read %zu: reader consumed %" PRIu64 ", fscanf %" PRIu64,
                   read, reader->consumed(), expected.position());

        const int want_error = ends_with_error && source.reached_end() ? EIO : 0;
        FUZZ_CHECK(reader->error() == want_error, "read %zu: error %d, expected %d", read, reader->error(), want_error);
    }
    return 0;
}
