// The C library reading the same bytes with fscanf("%lld"): the yardstick
// the reader is held to.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.h"

// Runs fscanf over its own in-memory copy of the input, one number per read, and reports how many
// bytes that has consumed.
class ScanfStream {
public:
    explicit ScanfStream(std::string_view bytes) : storage_(bytes) {
        stream_ = fmemopen(storage_.data(), storage_.size(), "r");
        FUZZ_CHECK(stream_ != nullptr, "fmemopen failed for %zu bytes", storage_.size());
    }
    // A copy would close the same stream twice.
    ScanfStream(const ScanfStream&) = delete;
    ScanfStream& operator=(const ScanfStream&) = delete;
    ~ScanfStream() { std::fclose(stream_); }

    std::optional<std::int64_t> read() {
        long long value = 0;
        // A bad token and the end of input both give nullopt; position() and at_end() help tell
        // them apart.
        if (std::fscanf(stream_, "%lld", &value) != 1) return std::nullopt;
        return static_cast<std::int64_t>(value);
    }

    std::uint64_t position() const { return static_cast<std::uint64_t>(std::ftell(stream_)); }
    // Also true after a successful read that used the last byte, as with "12".
    bool at_end() const { return position() == storage_.size(); }

private:
    // The stream reads this buffer in place, so it must outlive the stream.
    std::string storage_;
    FILE* stream_ = nullptr;
};
