#include "driver/pipeline/range_claims.h"

#include <algorithm>
#include <limits>
#include <new>
#include <utility>

#include "driver/pipeline/chunk_answering.h"

RangeClaims::RangeClaims(const ClaimedRanges& ranges, InputForm form, std::size_t token_bytes, ChunkPool& pool,
                         InputSource& input, BatchEnd& end)
    : ranges_(ranges), form_(form), token_bytes_(token_bytes), pool_(pool), input_(input), end_(end) {}

void RangeClaims::start(std::size_t window, std::size_t most, OrderedOutput& output) {
    output_ = &output;
    most_ = std::max<std::size_t>(most, 1);
    window_.store(std::clamp<std::size_t>(window, 1, most_));
    wanted_.store(window_.load());
    slots_ = std::make_unique<Slot[]>(most_);
    for (std::size_t at = 0; at < window_.load(); ++at) slots_[at].chunk = pool_.take_free();
    next_.store(0);
    written_.store(0);
    woken_until_.store(window_.load());
    limit_.store(std::numeric_limits<std::uint64_t>::max());
}

void RangeClaims::give_back_chunks() {
    for (std::size_t at = 0; at < most_; ++at) {
        if (slots_[at].chunk != nullptr) pool_.give_back(std::exchange(slots_[at].chunk, nullptr));
    }
}

void RangeClaims::lower_limit(std::uint64_t number) {
    std::uint64_t limit = limit_.load();
    while (number < limit && !limit_.compare_exchange_weak(limit, number)) {
    }
    let_all_in();
}

void RangeClaims::let_in(std::uint64_t number) {
    Slot& waited_on = slot(number);
    if (waited_on.waiting.load() == 0) return;
    {
        // Taken so that a worker between its look at the slot and its wait
        // is waiting by the time it is woken; let go before the wake, so
        // that the worker woken does not wait for it.
        const std::lock_guard lock(waited_on.mutex);
    }
    waited_on.let_in.notify_all();
}

std::uint64_t RangeClaims::let_in_end() const { return written_.load() + window_.load(); }

bool RangeClaims::wake_next_let_in() {
    std::uint64_t next = woken_until_.load();
    do {
        if (next >= let_in_end()) return false;
    } while (!woken_until_.compare_exchange_weak(next, next + 1));
    let_in(next);
    return true;
}

void RangeClaims::let_all_in() {
    // Stopped before it started, as any batch that ends may be.
    if (slots_ == nullptr) return;
    for (std::size_t at = 0; at < most_; ++at) let_in(at);
}

bool RangeClaims::wait_for_slot(std::uint64_t number) {
    // The window first: grown after a write, it lets in no range a chunk
    // written since may still be moving to.
    const auto free_or_unwanted = [&] { return let_in_end() > number || number >= limit_.load(); };
    if (!free_or_unwanted()) {
        Slot& waited_on = slot(number);
        std::unique_lock lock(waited_on.mutex);
        waited_on.waiting.fetch_add(1);
        waited_on.let_in.wait(lock, free_or_unwanted);
        waited_on.waiting.fetch_sub(1);
    }
    if (number >= limit_.load()) return false;
    // In, asleep or not: passes the wake on to the worker of the next range
    // let in, so that the writer wakes few.
    wake_next_let_in();
    return true;
}

bool RangeClaims::writable(std::uint64_t number) {
    return number < limit_.load() && slot(number).ready.load() == number + 1;
}

void RangeClaims::claim_until_done() {
    for (;;) {
        const std::uint64_t number = next_.fetch_add(1);
        if (!wait_for_slot(number)) return;
        Slot& claimed = slot(number);
        if (claimed.chunk == nullptr) claimed.chunk = pool_.take_for_range();
        // No memory for one more chunk: the ranges from here on are read in
        // order, with the chunks there are.
        if (claimed.chunk == nullptr) {
            lower_limit(number);
            return;
        }
        std::uint64_t file_bytes = 0;
        try {
            file_bytes = ranges_.fill(*claimed.chunk, number);
        } catch (const std::bad_alloc&) {
            // No memory for a range's bytes in this chunk (a range is more
            // than a chunk read in order holds): as when a chunk cannot be
            // made, the rest is read in order with the chunks there are.
            file_bytes = 0;
        }
        if (file_bytes == 0) {
            lower_limit(number);
            return;
        }
        try {
            read_chunk(*claimed.chunk, form_, token_bytes_);
        } catch (const std::bad_alloc&) {
            // No memory for the answers, as a chunk read in order may find.
            stop();
            end_.end_out_of_memory();
            return;
        }
        claimed.file_bytes = file_bytes;
        claimed.ready.store(number + 1);
        write_ready();
    }
}

void RangeClaims::write_ready() {
    for (;;) {
        if (writing_.exchange(true)) return;
        std::uint64_t number = written_.load();
        bool more = true;
        while (more && writable(number)) {
            // Grown before the chunk moves: the ranges it lets in have no
            // chunk coming, and make their own.
            const std::size_t window = std::min(wanted_.load(), most_);
            if (window > window_.load()) window_.store(window);
            Slot& oldest = slot(number);
            more = write(oldest);
            // To the range that this write lets in: the chunk written, or
            // another if the output keeps it.
            slot(number + window_.load()).chunk =
                pool_.pass_on(*std::exchange(oldest.chunk, nullptr), output_->chunk_kept());
            written_.store(++number);
            // The worker of a range let in is woken by the worker let in
            // before it, once that one is in: the writer starts such a relay
            // only every few ranges, as each wake costs it as much as a write
            // of a range's answers (at or below 10^15 to a file, half its
            // time went to waking). The ranges so held back a little are
            // among many in flight.
            const std::uint64_t woken = woken_until_.load();
            if (let_in_end() - woken >= WAKE_RELAY_AFTER) wake_next_let_in();
        }
        if (!more) stop();
        writing_.store(false);
        // Nothing waits for this thread now: whoever is let in is woken.
        wake_next_let_in();
        // A range answered while this thread was writing, whose worker found
        // the token taken, is written here.
        if (!more || !writable(written_.load())) return;
    }
}

bool RangeClaims::write(const Slot& oldest) {
    // The input stands where the chunks written end: the next reader, and
    // the reading thread once the claims end, start there (a file's offset
    // goes wherever its reads went).
    static_cast<void>(input_.skip(oldest.file_bytes));
    if (output_->take(*oldest.chunk)) return true;
    stop();
    end_.end();
    return false;
}
