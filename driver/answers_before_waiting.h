// The input as the reader sees it: before any read that may wait for more
// input, every answer to the values read so far is written out, so a person
// typing, or a program driving this one through pipes, sees it before having
// to send the next value. A read that will not wait (a file, a pipe with data
// ready) goes ahead at once, leaving the workers and the writer's buffer to
// carry on.
#pragma once

#include <cerrno>
#include <cstddef>

#include "driver/answer_writer.h"
#include "driver/byte_channels.h"
#include "driver/case_answerer.h"

class AnswersBeforeWaiting final : public InputSource {
public:
    AnswersBeforeWaiting(InputSource& input, CaseAnswerer& answers, AnswerWriter& writer)
        : input_(input), answers_(answers), writer_(writer) {}

    // If the answers cannot be written, the read fails with the writer's
    // reason, which the writer keeps for the caller.
    std::ptrdiff_t read_some(char* buffer, std::size_t capacity) override {
        if (input_.read_may_wait(buffer, capacity) && (!answers_.drain() || !writer_.flush())) {
            errno = writer_.error();
            return -1;
        }
        return input_.read_some(buffer, capacity);
    }

private:
    InputSource& input_;
    CaseAnswerer& answers_;
    AnswerWriter& writer_;
};
