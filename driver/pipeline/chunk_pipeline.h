// The batch, on any number of threads. The reading thread reads the input into
// chunks cut where a read ends (ReadCutter) and hands them on. Workers read,
// answer and format a chunk each; whichever finishes the oldest chunk not
// yet written writes it, and any after it that are ready, so the answers
// leave in input order with no thread set aside for writing. With no worker
// (one thread, a small input, or none could start) the reading thread reads,
// answers and writes each chunk itself before it fills the next.
// A regular file, once workers run and a chunk has been cut by range, has
// no reading thread: each worker claims the next range of the file itself
// (ClaimedRanges), cuts, reads and answers it, until a range cannot be read
// by itself; the reading thread then goes on in order from where that range
// starts, and the ranges claimed past it are not written.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>

#include "driver/writing/answer_writer.h"
#include "driver/pipeline/batch_end.h"
#include "driver/pipeline/batch_run.h"
#include "driver/pipeline/chunk_pool.h"
#include "driver/streams/byte_channels.h"
#include "driver/pipeline/chunk_filler.h"
#include "driver/pipeline/chunks_in_flight.h"
#include "driver/pipeline/claimed_ranges.h"
#include "driver/pipeline/range_claims.h"
#include "driver/pipeline/input_chunk.h"
#include "driver/reading/input_form.h"
#include "driver/pipeline/ordered_output.h"
#include "driver/pipeline/worker_pool.h"
#include "driver/pipeline/worker_starts.h"

class ChunkPipeline final {
public:
    // The most chunks in flight whatever the thread count: with chunks of
    // 128 KiB, 2 MiB of input, and room for its answers. A worker reads and
    // answers a chunk in some ten times the time the reading thread takes
    // to read it, so past a dozen workers the reading is what limits, not
    // the chunks in flight.
    static constexpr std::size_t MAX_CHUNKS_IN_FLIGHT = 16;
    // A claimed range's chunk holds as much as this many chunks read in
    // order, and up to MAX_CLAIMED_IN_FLIGHT of them are in flight: with no
    // reading thread between them, fewer ranges and more room ahead of the
    // oldest cost fewer waits for it to be written (10^7 values above 10^15
    // from a file on 15 threads: 16 of 128 KiB 59 ms, 16 of 256 KiB 43 to 46
    // ms, 24 of 256 KiB 40 ms, the reading thread's 52 ms; 32 of 128 KiB
    // took 39 ms there but 32 ms at or below 10^15, against 20). The room
    // for their answers is a chunk's, a tenth of the bytes or more, grown
    // only where they are more: 9 MiB in flight at most.
    static constexpr std::size_t CLAIMED_CHUNKS = 2;
    static constexpr std::size_t MAX_CLAIMED_IN_FLIGHT = 24;
    static constexpr std::size_t claimed_for_workers(unsigned workers) {
        return std::min(std::size_t{2} * workers + 1, MAX_CLAIMED_IN_FLIGHT);
    }
    static constexpr std::size_t CLAIMERS_PER_CHUNK = 2;
    // Two for each worker, one being read and answered, one waiting, and
    // one filling.
    static constexpr std::size_t chunks_for_workers(unsigned workers) {
        return std::min(std::size_t{2} * workers + 1, MAX_CHUNKS_IN_FLIGHT);
    }

    ChunkPipeline(InputSource& input, AnswerWriter& writer, WorkerPool& workers, InputForm form, ChunkSizes sizes);
    // Stops the workers and waits for them to leave.
    ~ChunkPipeline();
    ChunkPipeline(const ChunkPipeline&) = delete;
    ChunkPipeline& operator=(const ChunkPipeline&) = delete;

    // Runs the batch (run_batch). Ends it out_of_memory when memory for a
    // chunk, or for reading one, runs out, here or on a worker.
    BatchRun run();

    // Whether workers were started (for tests: small inputs start none).
    bool started_workers() const { return workers_run(); }
    // Chunks made (for tests: memory follows the input, within the budget).
    std::size_t chunks_made() const { return pool_.made(); }
    // Chunks of ranges the workers claimed that were written (for tests: the
    // claims ran, and how far).
    std::uint64_t claimed_chunks_written() const { return claimed_written_; }

private:
    // What the reading thread does with each chunk it hands on, chosen once,
    // when workers start: answer and write it before the next read, or hand
    // it to the workers. The reading thread's, with or without the lock as
    // each says.
    class Running {
    public:
        // With `lock` held: the chunk just handed on.
        virtual void handed_on(std::unique_lock<std::mutex>& lock) = 0;
        // No lock: waits for input to arrive, false when the output wants no
        // more.
        virtual bool wait_for_input() = 0;

    protected:
        ~Running() = default;
    };
    // No worker (one thread, a small input, or none could start): each chunk
    // is answered and written here before the next read, and so written
    // before any wait.
    class AnsweringHere final : public Running {
    public:
        explicit AnsweringHere(ChunkPipeline& batch) : batch_(batch) {}
        void handed_on(std::unique_lock<std::mutex>& lock) override;
        bool wait_for_input() override { return true; }

    private:
        ChunkPipeline& batch_;
    };
    // Workers run: a chunk is handed to them, and a wait for input is made
    // while they answer.
    class HandingToWorkers final : public Running {
    public:
        explicit HandingToWorkers(ChunkPipeline& batch) : batch_(batch) {}
        void handed_on(std::unique_lock<std::mutex>& lock) override;
        bool wait_for_input() override;

    private:
        ChunkPipeline& batch_;
    };

    // Reads the count, if any, and the first bytes after it. Returns false
    // when the batch ends there.
    bool read_count(BatchRun& run);
    // The reading thread's loop: fills chunks and hands them on until the
    // input ends or the output wants no more.
    void cut_input();
    bool output_wants_more();
    // Waits until a chunk may be filled and returns it, or null when the
    // output wants no more.
    InputChunk* next_free_slot();
    // Called with mutex_ held: a chunk free to fill, made if none is and the
    // chunks in flight allow one more, or null when they allow none. Throws
    // std::bad_alloc when there is no chunk at all.
    InputChunk* free_chunk();
    // The reading thread, once it cut a chunk by range: the workers claim
    // the ranges of the file after it; returns once they cannot go on,
    // false when the output wants no more.
    bool claim_ranges(ChunkFiller::RangeStart start);
    // A worker, with `lock` held and ranges to claim: claims them with the
    // lock let go, then ends the claims.
    void claim_with_others(std::unique_lock<std::mutex>& lock);
    // The reading thread: `chunk` is filled; it goes to be answered.
    void hand_on(const InputChunk& chunk);
    // The reading thread, once more than a chunk has come: the workers
    // start, if the system gives a thread.
    void start_workers();
    // Called with mutex_ held, by the reading thread or a worker that
    // started another: the chunks in flight, and the claims' window, for the
    // workers that run, unless memory ran short.
    void fit_to_workers();
    // Waits until the workers have written every chunk handed on: false
    // when the output wants no more.
    bool wait_until_written(std::unique_lock<std::mutex>& lock);
    // Reads and answers the oldest chunk not yet taken, then writes what is
    // ready if no other thread is writing. Called and returns with `lock`
    // held.
    void answer_next(std::unique_lock<std::mutex>& lock);
    void work();
    // Called with `lock` held by a worker that is about to take a chunk or
    // claim: starts another worker if the policy (WorkerStarts) says so.
    // Returns whether it let go of the lock to try.
    bool start_another_if_behind(std::unique_lock<std::mutex>& lock);
    // Tells the workers no more chunk is wanted and waits until they have
    // left the job: then the output is this thread's alone.
    void stop_workers();
    // The batch as it ends when memory runs out.
    BatchRun end_out_of_memory();
    // The reading thread: whether workers run.
    bool workers_run() const { return running_ == &handing_to_workers_; }

    InputSource& input_;
    AnswerWriter& writer_;
    WorkerPool& workers_;
    const InputForm form_;
    const std::size_t chunk_bytes_;
    const std::size_t most_in_flight_;
    const std::size_t most_claimed_;
    // Where in its file, if it is one, the input stood before the batch read
    // from it.
    const std::uint64_t input_offset_;
    std::optional<OrderedOutput> output_;

    // Used by the reading thread only.
    ChunkFiller filler_;
    bool claims_tried_ = false;
    std::uint64_t claimed_written_ = 0;
    bool unflushed_ = false;  // chunks handed on since the last that flushes
    AnsweringHere answering_here_{*this};
    HandingToWorkers handing_to_workers_{*this};
    Running* running_ = &answering_here_;

    // The batch's lock: guards what is said to be guarded by mutex_, the
    // batch's end, the chunks in flight and the workers started.
    std::mutex mutex_;
    std::condition_variable work_waiting_;
    std::condition_variable chunk_written_;
    BatchEnd end_{mutex_, work_waiting_, chunk_written_, input_};
    ChunkPool pool_;
    ChunksInFlight in_flight_;
    WorkerStarts starts_;

    // The claimed ranges: read by the workers (fill() is const), started by
    // the reading thread before claiming_ is set.
    ClaimedRanges ranges_;
    RangeClaims claims_;
    // Guarded by mutex_: workers are to claim ranges; workers claiming; as
    // many as may, two for each chunk the claims may have in flight. Many
    // more would only wait for a chunk and be woken in vain, several to a
    // slot (256 threads: the failure tests went from 13 s to 145 s); one a
    // chunk left the threads asked for past 16 idle, the busiest thread at
    // 32 doing a 15th of the work.
    bool claiming_ = false;
    unsigned claimers_ = 0;
    std::size_t claim_seats_ = 0;
    bool may_claim() const { return claiming_ && claimers_ < claim_seats_; }
};
