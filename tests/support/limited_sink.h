// An output sink that keeps what it is given in memory and fails with ENOSPC,
// as a full disk does, once the bytes would pass a limit (0: from the first
// write), and counts the writes it is asked for. The write that would pass
// it takes nothing, or, as a disk fills or a file reaches its size limit,
// the bytes up to the limit. Shared by the unit tests and the fuzz targets.
#pragma once

#include <cerrno>
#include <cstddef>
#include <limits>
#include <string>

#include "driver/streams/byte_channels.h"

class LimitedSink final : public OutputSink {
public:
    // The bytes are kept in `storage`, which a fuzz target reuses from run to
    // run so that large outputs do not cost fresh pages every time.
    enum class AtLimit { takes_nothing, takes_what_fits };
    explicit LimitedSink(std::string& storage, std::size_t limit = std::numeric_limits<std::size_t>::max(),
                         AtLimit at_limit = AtLimit::takes_nothing)
        : limit_(limit), at_limit_(at_limit), written_(storage) {
        written_.clear();
    }

    std::size_t write_all(const char* data, std::size_t size) override {
        ++calls_;
        if (failed_ || size > limit_ - written_.size()) {
            const std::size_t taken =
                failed_ || at_limit_ == AtLimit::takes_nothing ? 0 : limit_ - written_.size();
            written_.append(data, taken);
            failed_ = true;
            errno = ENOSPC;
            return taken;
        }
        written_.append(data, size);
        return size;
    }

    const std::string& written() const { return written_; }
    bool failed() const { return failed_; }
    std::size_t calls() const { return calls_; }

private:
    std::size_t limit_;
    AtLimit at_limit_;
    std::string& written_;
    bool failed_ = false;
    std::size_t calls_ = 0;
};
