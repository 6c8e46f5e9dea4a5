// When the batch starts another worker, so that threads start as the input
// calls for them, and not all on the reading thread: the first once more
// than a chunk's worth of input has come and more may follow (a small input,
// or a person typing, starts none); then one more each time a worker is
// about to take a chunk while another waits, or to claim a range while fewer
// run than the claims have seats; none more once the system refuses one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/pipeline/input_chunk.h"

class WorkerStarts {
public:
    explicit WorkerStarts(std::size_t chunk_bytes) : chunk_bytes_(chunk_bytes) {}

    // The reading thread, no lock: `chunk` is being handed on. True once at
    // most, when the first workers are to start.
    bool first_due(const InputChunk& chunk) {
        // A range left to its reader is among the chunk's bytes already.
        bytes_handed_ += chunk.bytes.size();
        if (tried_first_ || bytes_handed_ < chunk_bytes_ || chunk.ends_input) return false;
        tried_first_ = true;
        return true;
    }

    // The rest with the batch's lock held.
    // How many workers run.
    unsigned working() const { return working_; }
    void started(unsigned workers) { working_ += workers; }
    // A worker about to take a chunk, with `waiting` handed on and not taken,
    // or to claim a range (`to_claim`) of `claim_seats`: whether to start one
    // more first.
    bool another_due(std::uint64_t waiting, bool to_claim, std::size_t claim_seats) const {
        return !refused_ && (waiting >= 2 || (to_claim && working_ < claim_seats));
    }
    // The system gave no thread, or every worker runs: none more is asked for.
    void refused() { refused_ = true; }

private:
    const std::size_t chunk_bytes_;
    // The reading thread's.
    std::uint64_t bytes_handed_ = 0;
    bool tried_first_ = false;
    // Guarded by the batch's lock.
    unsigned working_ = 0;
    bool refused_ = false;
};
