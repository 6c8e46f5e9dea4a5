#include "driver/pipeline/chunk_pipeline.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <new>

#include "driver/reading/scanf_integer_reader.h"
#include "driver/pipeline/chunk_answering.h"
#include "driver/reading/token_display.h"

ChunkPipeline::ChunkPipeline(InputSource& input, AnswerWriter& writer, WorkerPool& workers, InputForm form,
                             ChunkSizes sizes)
    : input_(input),
      writer_(writer),
      workers_(workers),
      form_(form),
      chunk_bytes_(std::max<std::size_t>(sizes.chunk_bytes, 1)),
      most_in_flight_(sizes.chunks_in_flight != 0 ? sizes.chunks_in_flight : chunks_for_workers(workers.size())),
      most_claimed_(sizes.chunks_in_flight != 0 ? sizes.chunks_in_flight : claimed_for_workers(workers.size())),
      input_offset_(input.offset()),
      filler_(input, form, sizes.chunk_bytes, SHOWN_TOKEN_BYTES + 1),
      pool_(chunk_bytes_, std::max(most_in_flight_, most_claimed_)),
      in_flight_(most_in_flight_, pool_, end_, chunk_written_),
      starts_(chunk_bytes_),
      ranges_(input, form, CLAIMED_CHUNKS * chunk_bytes_, SHOWN_TOKEN_BYTES + 1),
      claims_(ranges_, form, SHOWN_TOKEN_BYTES + 1, pool_, input, end_) {}

ChunkPipeline::~ChunkPipeline() { stop_workers(); }

void ChunkPipeline::stop_workers() {
    // No more chunks are wanted, whatever ended the batch.
    end_.stop_work();
    if (workers_run()) workers_.finish_job();
}

BatchRun ChunkPipeline::run() {
    try {
        BatchRun run;
        if (!read_count(run)) return run;
        cut_input();
        {
            // The last chunks, written by whoever finishes them.
            std::unique_lock lock(mutex_);
            chunk_written_.wait(lock, [this] { return end_.out_of_memory() || (end_.ended() && !in_flight_.writing()); });
            if (end_.out_of_memory()) throw std::bad_alloc();
        }
        return output_->finish();
    } catch (const std::bad_alloc&) {
        return end_out_of_memory();
    }
}

BatchRun ChunkPipeline::end_out_of_memory() {
    // A worker may be writing still: the output is touched once none is.
    stop_workers();
    // Before the count was read, nothing of the input was used.
    if (!output_) return BatchRun{.outcome = BatchOutcome::out_of_memory};
    return output_->finish_out_of_memory();
}

bool ChunkPipeline::read_count(BatchRun& run) {
    if (form_ == InputForm::values_only) {
        output_.emplace(writer_, form_, std::numeric_limits<std::uint64_t>::max(), 0, input_, input_offset_);
        return true;
    }
    // The count is read as on one thread: nothing waits to be answered yet.
    // Its reader takes no more than a chunk, 128 KiB as a reader's buffer
    // is; with the small chunks of tests the bytes after the count are cut
    // and read as any chunk's, and a file's ranges may be claimed from there.
    const auto reader = std::make_unique<CaseReader>(input_, chunk_bytes_);
    std::int64_t count_as_read = 0;
    const bool read = reader->read_integer(count_as_read);
    run.consumed = reader->consumed();
    run.read_error = reader->error();
    if (!read) {
        run.outcome = reader->error() != 0 ? BatchOutcome::read_failed : BatchOutcome::completed;
        return false;
    }
    const auto cases = static_cast<std::uint64_t>(cases_to_run(count_as_read));
    if (cases == 0) return false;
    output_.emplace(writer_, form_, cases, reader->consumed(), input_, input_offset_);
    filler_.start_with(reader->unconsumed(), reader->reached_end(), reader->error());
    return true;
}

void ChunkPipeline::cut_input() {
    bool waited = false;
    // A chunk holding only the start of a read when the input had to be
    // waited for, filled on from where it stopped: a value longer than a
    // chunk, arriving a little at a time, is never copied again.
    InputChunk* resumed = nullptr;
    for (;;) {
        InputChunk* const chunk = resumed != nullptr ? (output_wants_more() ? resumed : nullptr) : next_free_slot();
        if (chunk == nullptr) return;
        const ChunkFiller::Filled filled = filler_.fill(*chunk, waited, resumed != nullptr, unflushed_);
        resumed = nullptr;
        // Once handed on, the chunk is its reader's, who may find that it
        // ends the input after all (read_file_range).
        const bool ends_input = chunk->ends_input;
        if (filled == ChunkFiller::Filled::keep_until_input) {
            resumed = chunk;
        } else {
            hand_on(*chunk);
        }
        if (ends_input) return;
        // Once: after claimed ranges the file is read in order to its end.
        if (!claims_tried_ && ranges_.usable(workers_run())) {
            if (const std::optional<ChunkFiller::RangeStart> start = filler_.range_start()) {
                claims_tried_ = true;
                if (!claim_ranges(*start)) return;
                continue;
            }
        }
        waited = filled != ChunkFiller::Filled::hand_on;
        if (waited && !running_->wait_for_input()) return;
    }
}

bool ChunkPipeline::output_wants_more() {
    const std::lock_guard lock(mutex_);
    return !end_.ended();
}

InputChunk* ChunkPipeline::free_chunk() {
    for (;;) {
        if (in_flight_.full()) return nullptr;
        if (InputChunk* const chunk = pool_.take_or_make()) return chunk;
        // No memory for one more: go on with those there are.
        in_flight_.set_limit(*pool_.memory_cap());
    }
}

InputChunk* ChunkPipeline::next_free_slot() {
    std::unique_lock lock(mutex_);
    InputChunk* chunk = nullptr;
    for (;;) {
        if (end_.ended()) return nullptr;
        chunk = free_chunk();
        if (chunk != nullptr) break;
        // As many chunks are out as may be: only with workers, as without
        // any each is written before the next is filled.
        chunk_written_.wait(lock);
    }
    in_flight_.fill_next(*chunk);
    return chunk;
}

void ChunkPipeline::hand_on(const InputChunk& chunk) {
    unflushed_ = !chunk.flush_after;
    if (starts_.first_due(chunk)) start_workers();
    std::unique_lock lock(mutex_);
    in_flight_.hand_on();
    running_->handed_on(lock);
}

void ChunkPipeline::start_workers() {
    // The lock first: a worker may start another as soon as it runs.
    const std::lock_guard lock(mutex_);
    const unsigned started = workers_.start_job([this] { work(); });
    starts_.started(started);
    if (started != 0) {
        running_ = &handing_to_workers_;
        filler_.workers_run();
    }
    fit_to_workers();
}

void ChunkPipeline::fit_to_workers() {
    // Once memory ran short, no more than there were then.
    if (pool_.memory_cap()) return;
    in_flight_.set_limit(std::min(most_in_flight_, chunks_for_workers(starts_.working())));
    claims_.want_window(std::min(most_claimed_, claimed_for_workers(starts_.working())));
}

void ChunkPipeline::AnsweringHere::handed_on(std::unique_lock<std::mutex>& lock) {
    while (!batch_.end_.ended() && batch_.in_flight_.waiting() != 0) batch_.answer_next(lock);
}

void ChunkPipeline::HandingToWorkers::handed_on(std::unique_lock<std::mutex>& lock) {
    lock.unlock();
    batch_.work_waiting_.notify_one();
}

bool ChunkPipeline::HandingToWorkers::wait_for_input() {
    switch (batch_.input_.wait_for_input()) {
        case InputWait::ready: return true;
        case InputWait::stopped: return false;
        case InputWait::cannot: break;
    }
    std::unique_lock lock(batch_.mutex_);
    return batch_.wait_until_written(lock);
}

bool ChunkPipeline::wait_until_written(std::unique_lock<std::mutex>& lock) {
    chunk_written_.wait(lock, [this] { return end_.ended() || in_flight_.all_written(); });
    return !end_.ended();
}

void ChunkPipeline::answer_next(std::unique_lock<std::mutex>& lock) {
    const ChunksInFlight::Taken next = in_flight_.take();
    lock.unlock();
    bool answered = true;
    try {
        read_file_range(input_, next.chunk);
        read_chunk(next.chunk, form_, SHOWN_TOKEN_BYTES + 1);
    } catch (const std::bad_alloc&) {
        answered = false;
    }
    lock.lock();
    if (!answered) {
        end_.end_out_of_memory(lock);
        return;
    }
    in_flight_.answered(next.sequence, *output_, lock);
}

bool ChunkPipeline::claim_ranges(ChunkFiller::RangeStart start) {
    std::unique_lock lock(mutex_);
    // The chunks handed on go out first: the claims write from the next.
    chunk_written_.wait(lock, [this] { return end_.ended() || (in_flight_.all_written() && !in_flight_.writing()); });
    if (end_.ended()) return false;
    ranges_.start_at(start.offset, start.opening);
    const std::optional<std::size_t> memory_cap = pool_.memory_cap();
    const std::size_t most_claimed = memory_cap.value_or(most_claimed_);
    claim_seats_ = CLAIMERS_PER_CHUNK * most_claimed;
    claims_.start(memory_cap.value_or(std::min(most_claimed_, claimed_for_workers(starts_.working()))), most_claimed,
                  *output_);
    claiming_ = true;
    lock.unlock();
    work_waiting_.notify_all();
    lock.lock();
    // Workers that never claimed leave with the batch's end, and the claims
    // with it.
    chunk_written_.wait(lock, [this] { return claimers_ == 0 && (!claiming_ || end_.ended()); });
    claiming_ = false;
    claimed_written_ = claims_.written();
    claims_.give_back_chunks();
    if (end_.ended()) return false;
    // The range that could not be read by itself is read in order, as is
    // all after it.
    in_flight_.skip(claims_.written());
    if (claims_.written() != 0) filler_.restart_at_read_start();
    return true;
}

void ChunkPipeline::claim_with_others(std::unique_lock<std::mutex>& lock) {
    ++claimers_;
    lock.unlock();
    claims_.claim_until_done();
    lock.lock();
    // None is left to claim: the workers that come back find none.
    claiming_ = false;
    if (--claimers_ == 0) chunk_written_.notify_all();
}

void ChunkPipeline::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        work_waiting_.wait(lock, [this] { return end_.ended() || in_flight_.waiting() != 0 || may_claim(); });
        if (end_.ended()) return;
        // Starting one lets go of the lock: the chunk may be taken meanwhile.
        if (start_another_if_behind(lock)) continue;
        if (in_flight_.waiting() != 0) {
            answer_next(lock);
        } else {
            claim_with_others(lock);
        }
    }
}

bool ChunkPipeline::start_another_if_behind(std::unique_lock<std::mutex>& lock) {
    // Another chunk waits that no worker is free to take, or ranges do.
    if (!starts_.another_due(in_flight_.waiting(), may_claim(), claim_seats_)) return false;
    lock.unlock();
    const bool started = workers_.add_worker();
    lock.lock();
    if (!started) {
        starts_.refused();
        return true;
    }
    starts_.started(1);
    fit_to_workers();
    // The reading thread may be waiting for a chunk to fill.
    chunk_written_.notify_all();
    return true;
}
