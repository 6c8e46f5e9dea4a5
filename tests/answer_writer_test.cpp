#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "driver/writing/answer_writer.h"
#include "support/limited_sink.h"

namespace {

TEST(AnswerWriter, FormatsLikePrintfPercentD) {
    std::string written;
    LimitedSink sink(written);
    auto writer = std::make_unique<AnswerWriter>(sink);
    for (std::int32_t answer : {0, 1, 9, 10, 28, 99, 100, 1999, 2000, 123456789,
                                std::numeric_limits<std::int32_t>::max(), -1,
                                std::numeric_limits<std::int32_t>::min()}) {
        ASSERT_TRUE(writer->put_repeated(answer, 1));
    }
    ASSERT_TRUE(writer->flush());
    EXPECT_EQ(sink.written(), "0\n1\n9\n10\n28\n99\n100\n1999\n2000\n123456789\n2147483647\n-1\n-2147483648\n");
}

// Many lines at once, as formatting each alone would write them: runs of eight
// single digits go out as one store, so a run with any other answer in it,
// at any place, or cut short by the end, must fall back line by line.
// 65541 and -65531 would narrow to 5 without saturation.
TEST(AnswerWriter, FormatsManyAnswersAsOneAtATime) {
    const std::vector<std::vector<std::int32_t>> rows = {
        {},
        {0, 1, 0, 1, 9, 0, 1, 1},
        {0, 1, 0, 1, 9, 0, 1, 1, 1, 0, 0},
        {0, 1, 0, 10, 1, 0, 1, 1, 0, 1, 2, 3, 4, 5, 6, 7},
        {0, 1, 0, 1, 0, 1, 0, -1},
        {65541, 1, 0, 1, 0, 1, 0, 1, -65531, 0, 1, 0, 1, 0, 1, 0},
        {32767, 32768, 1999, 2000, std::numeric_limits<std::int32_t>::min(),
         std::numeric_limits<std::int32_t>::max(), 0, 1, 5},
    };
    for (const std::vector<std::int32_t>& answers : rows) {
        std::string expected;
        char line[AnswerWriter::LONGEST_LINE];
        for (const std::int32_t answer : answers) expected.append(line, AnswerWriter::format_answer(answer, line));
        std::string lines(answers.size() * AnswerWriter::LONGEST_LINE, '\0');
        lines.resize(AnswerWriter::format_answers(answers.data(), answers.size(), lines.data()));
        EXPECT_EQ(lines, expected) << answers.size() << " answers";
    }
}

TEST(AnswerWriter, WritesInLargeBlocks) {
    std::string written;
    LimitedSink sink(written);
    auto writer = std::make_unique<AnswerWriter>(sink);
    for (int i = 0; i < 100'000; ++i) ASSERT_TRUE(writer->put_repeated(1999, 1));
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
    for (int i = 0; i < 100'000 && all_put; ++i) all_put = writer->put_repeated(7, 1);
    EXPECT_FALSE(all_put);
    EXPECT_FALSE(writer->flush());
    EXPECT_EQ(writer->error(), ENOSPC);
    EXPECT_EQ(sink.calls(), 1U);  // kept: nothing more is tried
    EXPECT_TRUE(writer->has_written());
}

}  // namespace
