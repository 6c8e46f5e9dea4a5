// The C library reading the same bytes with fscanf("%lld"): the yardstick
// the reader is held to, in the unit tests and the fuzz targets.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

class ScanfStream {
public:
    explicit ScanfStream(std::string_view bytes) : storage_(bytes) {
        stream_ = fmemopen(storage_.data(), storage_.size(), "r");
        if (stream_ == nullptr) {
            std::perror("fmemopen");
            std::abort();
        }
    }
    ScanfStream(const ScanfStream&) = delete;
    ScanfStream& operator=(const ScanfStream&) = delete;
    ~ScanfStream() { std::fclose(stream_); }

    std::optional<std::int64_t> read() {
        long long value = 0;
        if (std::fscanf(stream_, "%lld", &value) != 1) return std::nullopt;
        return static_cast<std::int64_t>(value);
    }

    std::uint64_t position() const { return static_cast<std::uint64_t>(std::ftell(stream_)); }
    bool at_end() const { return position() == storage_.size(); }

private:
    std::string storage_;
    FILE* stream_ = nullptr;
};
