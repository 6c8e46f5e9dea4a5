// The batch as the program runs it, every answer written before a read that
// may wait, on a scripted source and a sink in memory that fails past a
// limit, on any number of threads: what the unit tests and the threads fuzz
// target compare from one thread count to another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "driver/answer_writer.h"
#include "driver/answers_before_waiting.h"
#include "driver/batch.h"
#include "driver/case_answerer.h"
#include "driver/case_reader.h"
#include "driver/worker_pool.h"
#include "support/limited_sink.h"
#include "support/reused_storage.h"
#include "support/scripted_source.h"

struct ScriptedBatch {
    std::string input;
    SourceScript script;
    unsigned threads = 1;
    std::size_t block_values = CaseAnswerer::BLOCK_VALUES;
    // Memory for only this many blocks' storage.
    std::size_t storable_blocks = SIZE_MAX;
    std::size_t sink_limit = std::numeric_limits<std::size_t>::max();
    InputForm form = InputForm::counted;
    // The pool to answer on instead of the one kept for `threads`: one whose
    // threads fail to start, say.
    WorkerPool* pool = nullptr;
    // Called as each read begins (numbered from 0), after the answers due
    // before it have been written, with the bytes written so far.
    std::function<void(std::size_t read, const std::string& written)> on_read;
};

struct ScriptedBatchRun {
    BatchOutcome outcome = BatchOutcome::completed;
    bool flushed = false;  // the last flush, as the program makes it before it exits
    std::string written;
    std::uint64_t consumed = 0;
    int read_error = 0;
    bool started_workers = false;
    std::size_t blocks_allocated = 0;
};

// The pool for that many threads, as the program makes it, kept from run
// to run as the program keeps its workers from block to block: starting
// threads anew for every run would make a fuzz target's runs slow.
inline WorkerPool& kept_pool(unsigned threads) {
    static std::vector<std::unique_ptr<WorkerPool>> pools;
    if (pools.size() <= threads) pools.resize(threads + 1);
    if (!pools[threads]) pools[threads] = std::make_unique<WorkerPool>(CaseAnswerer::workers_for_threads(threads));
    return *pools[threads];
}

inline ScriptedBatchRun run_scripted_batch(const ScriptedBatch& batch) {
    ScriptedBatchRun run;
    ScriptedSource source(batch.input, batch.script);
    LimitedSink sink(run.written, batch.sink_limit);
    if (batch.on_read) {
        source.before_read = [&] {
            batch.on_read(source.read_calls() - 1, sink.written());
            return true;
        };
    }
    // The reader's and writer's buffers are large: kept from run to run, they
    // cost no fresh pages each time, which a fuzz target would feel.
    const Reused<AnswerWriter> writer(sink);
    {
        CaseAnswerer answers(*writer, batch.pool != nullptr ? *batch.pool : kept_pool(batch.threads), batch.block_values,
                             batch.storable_blocks);
        AnswersBeforeWaiting input(source, answers, *writer);
        const Reused<CaseReader> reader(input);
        run.outcome = run_batch(*reader, answers, batch.form);
        run.consumed = reader->consumed();
        run.read_error = reader->error();
        run.started_workers = answers.started_workers();
        run.blocks_allocated = answers.blocks_allocated();
    }
    run.flushed = writer->flush();
    return run;
}
