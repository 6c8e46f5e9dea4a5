#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "driver/answer_writer.h"

namespace {

class RecordingSink final : public OutputSink {
public:
    bool write_all(const char* data, std::size_t size) override {
        ++calls;
        if (fail_with != 0) {
            errno = fail_with;
            return false;
        }
        bytes.append(data, size);
        return true;
    }
    std::string bytes;
    std::size_t calls = 0;
    int fail_with = 0;
};

TEST(AnswerWriter, FormatsLikePrintfPercentD) {
    RecordingSink sink;
    auto writer = std::make_unique<AnswerWriter>(sink);
    for (std::int32_t answer : {0, 1, 9, 10, 28, 99, 100, 1999, 2000, 123456789,
                                std::numeric_limits<std::int32_t>::max(), -1,
                                std::numeric_limits<std::int32_t>::min()}) {
        ASSERT_TRUE(writer->put(answer));
    }
    ASSERT_TRUE(writer->flush());
    EXPECT_EQ(sink.bytes, "0\n1\n9\n10\n28\n99\n100\n1999\n2000\n123456789\n2147483647\n-1\n-2147483648\n");
}

TEST(AnswerWriter, WritesInLargeBlocks) {
    RecordingSink sink;
    auto writer = std::make_unique<AnswerWriter>(sink);
    for (int i = 0; i < 100'000; ++i) ASSERT_TRUE(writer->put(1999));
    EXPECT_EQ(sink.calls, 500'000 / AnswerWriter::BUFFER_SIZE);
    ASSERT_TRUE(writer->flush());
    EXPECT_EQ(sink.bytes.size(), 500'000u);
    EXPECT_EQ(sink.calls, 500'000 / AnswerWriter::BUFFER_SIZE + 1);
    EXPECT_TRUE(writer->flush());  // nothing pending: no empty write
    EXPECT_EQ(sink.calls, 500'000 / AnswerWriter::BUFFER_SIZE + 1);
}

TEST(AnswerWriter, SinkFailureIsKeptAndReported) {
    RecordingSink sink;
    sink.fail_with = ENOSPC;
    auto writer = std::make_unique<AnswerWriter>(sink);
    bool all_put = true;
    for (int i = 0; i < 100'000 && all_put; ++i) all_put = writer->put(7);
    EXPECT_FALSE(all_put);
    EXPECT_FALSE(writer->flush());
    EXPECT_EQ(writer->error(), ENOSPC);
    EXPECT_TRUE(writer->has_written());
}

}  // namespace
