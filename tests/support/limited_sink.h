// An output sink that keeps what it is given in memory and fails with ENOSPC,
// as a full disk does, once the bytes would pass a limit (0: from the first
// write), and counts the writes it is asked for. Shared by the unit tests and
// the fuzz targets.
#pragma once

#include <cerrno>
#include <cstddef>
#include <limits>
#include <string>

#include "driver/byte_channels.h"

class LimitedSink final : public OutputSink {
public:
    // The bytes are kept in `storage`, which a fuzz target reuses from run to
    // run so that large outputs do not cost fresh pages every time.
    explicit LimitedSink(std::string& storage, std::size_t limit = std::numeric_limits<std::size_t>::max())
        : limit_(limit), written_(storage) {
        written_.clear();
    }

    bool write_all(const char* data, std::size_t size) override {
        ++calls_;
        if (failed_ || size > limit_ - written_.size()) {
            failed_ = true;
            errno = ENOSPC;
            return false;
        }
        written_.append(data, size);
        return true;
    }

    const std::string& written() const { return written_; }
    bool failed() const { return failed_; }
    std::size_t calls() const { return calls_; }

private:
    std::size_t limit_;
    std::string& written_;
    bool failed_ = false;
    std::size_t calls_ = 0;
};
