// A read that may wait, made on a thread of its own (the Windows standard
// input's console or pipe): its bytes handed on exactly and in order, whatever
// the sizes of the reads on either side; a stop ending the wait at once and
// the read under way where the input can, leaving its bytes unread and
// reporting no error; and, in the batch, the answers to what came before
// written while that read waits, and the batch ending at its count although
// the input never comes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "driver/streams/background_read.h"
#include "driver/pipeline/batch.h"
#include "driver/pipeline/chunk_pipeline.h"

namespace {

// Input that comes when the test sends it, as through a pipe: a read takes
// at most the oldest piece sent, and waits while none is there, until the
// input is closed or fails, or a cancel ends it.
class GatedInput final : public BlockingInput {
public:
    enum class Cancel { ends_the_read, cannot };
    explicit GatedInput(Cancel cancel = Cancel::ends_the_read, int misses = 0) : cancel_(cancel), misses_(misses) {}

    void send(const std::string& piece) { change([&] { pieces_.push_back(piece); }); }
    void close(int error = 0) {
        change([&] {
            closed_ = true;
            error_ = error;
        });
    }

    std::ptrdiff_t read(char* buffer, std::size_t capacity) override {
        std::unique_lock lock(mutex_);
        ++reads_;
        reading_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !pieces_.empty() || closed_ || cancel_asked_; });
        reading_ = false;
        cancelled_ = std::exchange(cancel_asked_, false);
        if (cancelled_) {
            errno = EINTR;
            return -1;
        }
        if (pieces_.empty()) {
            errno = error_;
            return error_ != 0 ? -1 : 0;
        }
        std::string& piece = pieces_.front();
        const std::size_t n = std::min(capacity, piece.size());
        std::copy_n(piece.data(), n, buffer);
        piece.erase(0, n);
        if (piece.empty()) pieces_.pop_front();
        return static_cast<std::ptrdiff_t>(n);
    }
    bool read_was_cancelled() override {
        const std::lock_guard lock(mutex_);
        return cancelled_;
    }
    bool cancel() override {
        const std::lock_guard lock(mutex_);
        ++cancels_;
        if (cancel_ == Cancel::cannot) return true;
        if (!reading_ || misses_ > 0) {
            --misses_;
            return false;
        }
        cancel_asked_ = true;
        changed_.notify_all();
        return true;
    }

    // Whether a read now would wait, as a pipe peeked at tells.
    bool would_wait() {
        const std::lock_guard lock(mutex_);
        return pieces_.empty() && !closed_;
    }
    // Whether a read began waiting within the time given.
    bool wait_until_reading(std::chrono::seconds limit) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [this] { return reading_; });
    }
    std::string unread() {
        const std::lock_guard lock(mutex_);
        std::string all;
        for (const std::string& piece : pieces_) all += piece;
        return all;
    }
    int reads() {
        const std::lock_guard lock(mutex_);
        return reads_;
    }
    int cancels() {
        const std::lock_guard lock(mutex_);
        return cancels_;
    }

private:
    template <typename Change>
    void change(Change&& what) {
        {
            const std::lock_guard lock(mutex_);
            what();
        }
        changed_.notify_all();
    }

    const Cancel cancel_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> pieces_;
    bool closed_ = false;
    int error_ = 0;
    bool reading_ = false;
    bool cancel_asked_ = false;
    bool cancelled_ = false;
    int misses_;
    int reads_ = 0;
    int cancels_ = 0;
};

// Standard input as the Windows program reads it: what a wait's read got
// first, then reads of its own.
class WaitedInput final : public InputSource {
public:
    WaitedInput(GatedInput& input, std::size_t background_bytes) : input_(input), background_(input, background_bytes) {}

    std::ptrdiff_t read_some(char* buffer, std::size_t capacity) override {
        std::ptrdiff_t got = 0;
        return background_.take(buffer, capacity, got) ? got : input_.read(buffer, capacity);
    }
    bool read_may_wait(char* /*buffer*/, std::size_t /*capacity*/) override {
        switch (background_.state()) {
            case BackgroundRead::State::held: return false;
            case BackgroundRead::State::reading: return true;
            case BackgroundRead::State::idle: break;
        }
        return input_.would_wait();
    }
    InputWait wait_for_input() override { return background_.wait(); }
    void stop_waiting() override { background_.stop(); }

private:
    GatedInput& input_;
    BackgroundRead background_;
};

struct HandOnCase {
    const char* name;
    std::vector<std::string> pieces;
    int error_at_end;  // 0: the input ends
    std::size_t background_bytes;
    std::size_t take_bytes;
    bool reads_its_own_between_waits;  // as the reader does when a read will not wait
};

TEST(BackgroundRead, HandsOnEveryByteOnceInOrder) {
    const std::vector<HandOnCase> cases = {
        {"pieces smaller than either read", {"12 ", "345\n", "6"}, 0, 8, 8, false},
        {"a piece larger than the background read", {"1234567890 12345"}, 0, 4, 8, false},
        {"takes smaller than a background read", {"1234567890", " 42\n"}, 0, 16, 3, false},
        {"one byte at a time", {"1 2", "\r\n"}, 0, 1, 1, false},
        {"reads of its own between waits", {"12", "34", "56", "78", "9"}, 0, 8, 8, true},
        {"a read error at the end", {"77\n"}, EIO, 8, 2, false},
        {"a read error at once", {}, EIO, 8, 8, false},
    };
    for (const HandOnCase& c : cases) {
        GatedInput input;
        std::string expected;
        for (const std::string& piece : c.pieces) {
            input.send(piece);
            expected += piece;
        }
        input.close(c.error_at_end);
        BackgroundRead background(input, c.background_bytes);
        std::string got_bytes;
        std::ptrdiff_t last = 1;
        int error = 0;
        std::vector<char> buffer(c.take_bytes);
        while (last > 0) {
            ASSERT_EQ(background.wait(), InputWait::ready) << c.name;
            EXPECT_EQ(background.state(), BackgroundRead::State::held) << c.name;
            while (last > 0 && background.take(buffer.data(), buffer.size(), last)) {
                if (last > 0) got_bytes.append(buffer.data(), static_cast<std::size_t>(last));
                if (last < 0) error = errno;
            }
            if (last > 0 && c.reads_its_own_between_waits) {
                last = input.read(buffer.data(), buffer.size());
                if (last > 0) got_bytes.append(buffer.data(), static_cast<std::size_t>(last));
            }
        }
        EXPECT_EQ(got_bytes, expected) << c.name;
        EXPECT_EQ(last, c.error_at_end != 0 ? -1 : 0) << c.name;
        EXPECT_EQ(error, c.error_at_end) << c.name;
        // The end or error is handed on once; later reads are the input's own.
        EXPECT_EQ(background.state(), BackgroundRead::State::idle) << c.name;
        EXPECT_FALSE(background.take(buffer.data(), buffer.size(), last)) << c.name;
    }
}

struct StopCase {
    const char* name;
    GatedInput::Cancel cancel;
    int misses;       // cancels that find no read under way before one does
    int cancels;      // the cancels tried
    bool bytes_stay;  // in the input, for its next reader
};

TEST(BackgroundRead, AStopEndsTheWaitAndTheReadUnderWayWithoutAnError) {
    const std::vector<StopCase> cases = {
        {"the read ended", GatedInput::Cancel::ends_the_read, 0, 1, true},
        {"the read found only at the third try", GatedInput::Cancel::ends_the_read, 2, 3, true},
        {"an input that cannot end its read", GatedInput::Cancel::cannot, 0, 1, false},
    };
    for (const StopCase& c : cases) {
        GatedInput input(c.cancel, c.misses);
        {
            BackgroundRead background(input, 8);
            auto waited = std::async(std::launch::async, [&] { return background.wait(); });
            ASSERT_TRUE(input.wait_until_reading(std::chrono::seconds(60))) << c.name;
            background.stop();
            EXPECT_EQ(waited.get(), InputWait::stopped) << c.name;
            EXPECT_EQ(input.cancels(), c.cancels) << c.name;
            EXPECT_EQ(background.wait(), InputWait::stopped) << c.name << ": the stop lasts";
            input.send("5\n");
            if (c.bytes_stay) {
                // A cancelled read is no read: once it returns, nothing is
                // held and no error is handed on.
                std::ptrdiff_t got = 0;
                char byte = 0;
                EXPECT_FALSE(background.take(&byte, 1, got)) << c.name;
                EXPECT_EQ(background.state(), BackgroundRead::State::idle) << c.name;
            }
            EXPECT_EQ(input.reads(), 1) << c.name;
            input.close();
        }
        EXPECT_EQ(input.unread(), c.bytes_stay ? "5\n" : "") << c.name;
    }
}

TEST(BackgroundRead, AStopBeforeAnyWaitLeavesTheInputUnread) {
    GatedInput input;
    BackgroundRead background(input, 8);
    background.stop();
    EXPECT_EQ(background.wait(), InputWait::stopped);
    EXPECT_EQ(input.reads(), 0);
}

// Answers kept as they are written, by whichever thread writes them.
class WatchedSink final : public OutputSink {
public:
    std::size_t write_all(const char* data, std::size_t size) override {
        const std::lock_guard lock(mutex_);
        written_.append(data, size);
        if (on_write) on_write(written_);
        return size;
    }
    std::string written() {
        const std::lock_guard lock(mutex_);
        return written_;
    }
    std::function<void(const std::string&)> on_write;

private:
    std::mutex mutex_;
    std::string written_;
};

// Values one to a line with their answers, over a chunk's worth, so that
// workers start.
const char* const MANY_VALUES = "1000000000000000000\n2000000000000002000\n7378677391061896920\n9223372036854775807\n";
const char* const THEIR_ANSWERS = "28\n99\n541\n8\n";
constexpr ChunkSizes SMALL_CHUNKS{.chunk_bytes = 16};

// The batch on that many threads, its input coming through a GatedInput,
// which the test closes once done.
struct GatedBatch {
    explicit GatedBatch(unsigned threads) : pool(workers_for_threads(threads)) {}
    BatchRun run(const std::string& first_input) {
        input.send(first_input);
        BatchRun result = ChunkPipeline(source, writer, pool, InputForm::counted, SMALL_CHUNKS).run();
        EXPECT_TRUE(writer.flush());
        return result;
    }
    GatedInput input;
    WaitedInput source{input, 16};
    WorkerPool pool;
    WatchedSink sink;
    AnswerWriter writer{sink};
};

TEST(BackgroundRead, TheBatchWritesItsAnswersWhileTheReadWaits) {
    for (const unsigned threads : {2U, 4U}) {
        GatedBatch batch(threads);
        bool reading_when_answered = false;
        batch.sink.on_write = [&](const std::string& written) {
            if (written != THEIR_ANSWERS) return;
            // A reading thread that waited for these answers to be written
            // before it read would never read: the answers must come while
            // the read waits. Only then is the next value sent, as by a
            // person waiting for the answers to what they typed.
            reading_when_answered = batch.input.wait_until_reading(std::chrono::seconds(10));
            batch.input.send("1000000000000000\n");
        };
        const BatchRun run = batch.run(std::string("5\n") + MANY_VALUES);
        EXPECT_EQ(run.outcome, BatchOutcome::completed) << threads;
        EXPECT_EQ(batch.sink.written(), std::string(THEIR_ANSWERS) + "1\n") << threads;
        EXPECT_TRUE(reading_when_answered) << threads << ": the answers waited for the read";
        batch.input.close();
    }
}

TEST(BackgroundRead, TheBatchEndsAtItsCountWhileTheReadWaits) {
    for (const unsigned threads : {2U, 4U}) {
        GatedBatch batch(threads);
        // The input stays open: a batch that read on would never end.
        const BatchRun run = batch.run(std::string("4\n") + MANY_VALUES);
        EXPECT_EQ(run.outcome, BatchOutcome::completed) << threads;
        EXPECT_EQ(batch.sink.written(), THEIR_ANSWERS) << threads;
        batch.input.send("6\n");
        EXPECT_EQ(batch.input.unread(), "6\n") << threads << ": the read waiting when the count was reached took it";
        batch.input.close();
    }
}

}  // namespace
