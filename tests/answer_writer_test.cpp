#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "driver/answer_writer.h"
#include "support/limited_sink.h"

namespace {

TEST(AnswerWriter, FormatsLikePrintfPercentD) {
    std::string written;
    LimitedSink sink(written);
    auto writer = std::make_unique<AnswerWriter>(sink);
    for (std::int32_t answer : {0, 1, 9, 10, 28, 99, 100, 1999, 2000, 123456789,
                                std::numeric_limits<std::int32_t>::max(), -1,
                                std::numeric_limits<std::int32_t>::min()}) {
        ASSERT_TRUE(writer->put(answer));
    }
    ASSERT_TRUE(writer->flush());
    EXPECT_EQ(sink.written(), "0\n1\n9\n10\n28\n99\n100\n1999\n2000\n123456789\n2147483647\n-1\n-2147483648\n");
}

TEST(AnswerWriter, WritesInLargeBlocks) {
    std::string written;
    LimitedSink sink(written);
    auto writer = std::make_unique<AnswerWriter>(sink);
    for (int i = 0; i < 100'000; ++i) ASSERT_TRUE(writer->put(1999));
    EXPECT_EQ(sink.calls(), 500'000 / AnswerWriter::BUFFER_SIZE);
    ASSERT_TRUE(writer->flush());
    EXPECT_EQ(sink.written().size(), 500'000u);
    EXPECT_EQ(sink.calls(), 500'000 / AnswerWriter::BUFFER_SIZE + 1);
    EXPECT_TRUE(writer->flush());  // nothing pending: no empty write
    EXPECT_EQ(sink.calls(), 500'000 / AnswerWriter::BUFFER_SIZE + 1);
}

TEST(AnswerWriter, SinkFailureIsKeptAndReported) {
    std::string written;
    LimitedSink sink(written, 0);
    auto writer = std::make_unique<AnswerWriter>(sink);
    bool all_put = true;
    for (int i = 0; i < 100'000 && all_put; ++i) all_put = writer->put(7);
    EXPECT_FALSE(all_put);
    EXPECT_FALSE(writer->flush());
    EXPECT_EQ(writer->error(), ENOSPC);
    EXPECT_EQ(sink.calls(), 1U);  // kept: nothing more is tried
    EXPECT_TRUE(writer->has_written());
}

}  // namespace
