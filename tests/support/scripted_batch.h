// The batch as the program runs it, on a scripted source and a sink in memory
// that fails past a limit, on any number of threads: what the unit tests and
// the threads fuzz target compare from one thread count to another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "driver/writing/answer_writer.h"
#include "driver/pipeline/batch.h"
#include "driver/pipeline/chunk_pipeline.h"
#include "driver/pipeline/worker_pool.h"
#include "support/limited_sink.h"
#include "support/reused_storage.h"
#include "support/scripted_source.h"

struct ScriptedBatch {
    std::string input;
    SourceScript script;
    unsigned threads = 1;
    ChunkSizes chunks{};
    std::size_t sink_limit = std::numeric_limits<std::size_t>::max();
    LimitedSink::AtLimit sink_at_limit = LimitedSink::AtLimit::takes_nothing;
    InputForm form = InputForm::counted;
    // The pool to answer on instead of the one kept for `threads`: one whose
    // threads fail to start, say.
    WorkerPool* pool = nullptr;
    // Called as each read begins (numbered from 0), with the bytes written
    // so far.
    std::function<void(std::size_t read, const std::string& written)> on_read;
};

struct ScriptedBatchRun {
    BatchOutcome outcome = BatchOutcome::completed;
    bool flushed = false;  // the last flush, as the program makes it before it exits
    std::string written;
    std::uint64_t consumed = 0;
    int read_error = 0;
    std::uint64_t token_line = 0;
    std::string token;
    bool started_workers = false;
    std::size_t chunks_made = 0;
    std::uint64_t claimed_chunks = 0;  // written from ranges the workers claimed
};

// The pool for that many threads, as the program makes it, kept from run to run as the program keeps its workers from
// chunk to chunk: starting threads anew for every run would make a fuzz
// target's runs slow.
inline WorkerPool& kept_pool(unsigned threads) {
    static std::vector<std::unique_ptr<WorkerPool>> pools;
    if (pools.size() <= threads) pools.resize(threads + 1);
    if (!pools[threads]) pools[threads] = std::make_unique<WorkerPool>(workers_for_threads(threads));
    return *pools[threads];
}

inline ScriptedBatchRun run_scripted_batch(const ScriptedBatch& batch) {
    ScriptedBatchRun run;
    ScriptedSource source(batch.input, batch.script);
    LimitedSink sink(run.written, batch.sink_limit, batch.sink_at_limit);
    if (batch.on_read) {
        source.before_read = [&] {
            batch.on_read(source.read_calls() - 1, sink.written());
            return true;
        };
    }
    // The writer's buffer is large: kept from run to run, it costs no fresh
    // pages each time, which a fuzz target would feel.
    const Reused<AnswerWriter> writer(sink);
    WorkerPool& pool = batch.pool != nullptr ? *batch.pool : kept_pool(batch.threads);
    BatchRun result;
    if (pool.size() == 0) {
        result = run_batch(source, *writer, pool, batch.form, batch.chunks);
    } else {
        // As run_batch runs it, to see whether workers started.
        ChunkPipeline pipeline(source, *writer, pool, batch.form, batch.chunks);
        result = pipeline.run();
        run.started_workers = pipeline.started_workers();
        run.chunks_made = pipeline.chunks_made();
        run.claimed_chunks = pipeline.claimed_chunks_written();
    }
    run.outcome = result.outcome;
    run.consumed = result.consumed;
    run.read_error = result.read_error;
    run.token_line = result.token_line;
    run.token = result.token;
    run.flushed = writer->flush();
    return run;
}
