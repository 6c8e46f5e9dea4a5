#include "driver/batch.h"

#include <limits>
#include <memory>

#include "driver/answers_before_waiting.h"
#include "driver/case_answerer.h"
#include "driver/case_reader.h"
#include "driver/case_reading.h"
#include "driver/chunk_pipeline.h"
#include "driver/token_display.h"

std::int32_t cases_to_run(std::int64_t count_as_read) {
    if (count_as_read <= 0) return 0;
    if (count_as_read > std::numeric_limits<std::int32_t>::max()) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(count_as_read);
}

namespace {

// Each case to the answerer; a failed read answers for the value before it.
class AnsweredCases {
public:
    explicit AnsweredCases(CaseAnswerer& answers) : answers_(answers) {}

    bool take(const std::int64_t* values, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            if (!answers_.take(values[i])) return false;
        }
        last_ = values[count - 1];
        return true;
    }
    bool repeat() { return answers_.take(last_); }
    std::int64_t last() const { return last_; }

private:
    CaseAnswerer& answers_;
    std::int64_t last_ = 0;
};

BatchOutcome read_on_this_thread(CaseReader& reader, CaseAnswerer& answers, InputForm form) {
    std::uint64_t remaining = std::numeric_limits<std::uint64_t>::max();
    if (form == InputForm::counted) {
        std::int64_t count_as_read = 0;
        if (!reader.read_integer(count_as_read)) {
            return reader.error() != 0 ? BatchOutcome::read_failed : BatchOutcome::completed;
        }
        remaining = static_cast<std::uint64_t>(cases_to_run(count_as_read));
    }
    AnsweredCases cases(answers);
    switch (read_cases(reader, cases, form, remaining)) {
        case CasesEnd::all_read: return BatchOutcome::completed;
        case CasesEnd::taker_stopped: return BatchOutcome::write_failed;
        case CasesEnd::read_stopped: break;
    }
    if (reader.error() != 0) return BatchOutcome::read_failed;
    // Without a count there is no case to answer for: a failed read ends the
    // input, or it is a token the user must hear of, since stopping quietly
    // would lose the values after it without a sign to whoever joins the
    // pieces.
    if (form == InputForm::values_only) {
        return reader.stopped_at_token() ? BatchOutcome::not_a_number : BatchOutcome::completed;
    }
    // Nothing more will be read, so every case left answers for the same
    // value: a count far beyond the values would otherwise count its
    // divisors once a case.
    return answers.answer_repeatedly(cases.last(), remaining) ? BatchOutcome::completed : BatchOutcome::write_failed;
}

BatchRun run_on_this_thread(InputSource& source, AnswerWriter& writer, InputForm form) {
    // Its block of values is kilobytes: off the stack, which may be small.
    const auto answerer = std::make_unique<CaseAnswerer>(writer);
    CaseAnswerer& answers = *answerer;
    AnswersBeforeWaiting input(source, answers, writer);
    const auto reader = std::make_unique<CaseReader>(input);
    if (form == InputForm::values_only) reader->start_counting_lines();
    BatchRun run;
    run.outcome = read_on_this_thread(*reader, answers, form);
    // A read fails when the answers due before it cannot be written: the
    // output's failure, not the input's.
    if (run.outcome == BatchOutcome::read_failed && writer.error() != 0) run.outcome = BatchOutcome::write_failed;
    // The answers to values read before a read error or a token that is not
    // a number still go out, as they would have one at a time.
    run.consumed = reader->consumed();
    if (run.outcome == BatchOutcome::write_failed || !answers.drain()) {
        run.outcome = BatchOutcome::write_failed;
        return run;
    }
    run.read_error = reader->error();
    if (run.outcome == BatchOutcome::not_a_number) {
        run.token_line = reader->line();
        run.token = reader->unreadable_token(SHOWN_TOKEN_BYTES + 1);
        // Looking at the token consumes nothing.
        run.consumed = reader->consumed();
    }
    return run;
}

}  // namespace

BatchRun run_batch(InputSource& input, AnswerWriter& writer, WorkerPool& workers, InputForm form, ChunkSizes sizes) {
    if (workers.size() == 0) return run_on_this_thread(input, writer, form);
    ChunkPipeline pipeline(input, writer, workers, form, sizes);
    return pipeline.run();
}
