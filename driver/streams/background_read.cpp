#include "driver/streams/background_read.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>
#include <system_error>

namespace {

// A stop that finds the background thread just before or after its read
// tries again after a pause, a few times: the thread is then inside its
// read, or the read is over. An input that never finds the read (Wine 8
// does not end a pipe read so) leaves it to take what comes before the
// program ends; the pauses (up to a timer tick each on Windows) are what
// the end waits for that.
constexpr std::chrono::milliseconds CANCEL_RETRY_PAUSE{1};
constexpr int CANCEL_TRIES = 5;

}  // namespace

BackgroundRead::~BackgroundRead() {
    {
        const std::lock_guard lock(mutex_);
        closing_ = true;
    }
    read_asked_.notify_all();
    if (thread_.joinable()) thread_.join();
}

bool BackgroundRead::start(std::unique_lock<std::mutex>& /*lock*/) {
    if (thread_.joinable()) return true;
    if (cannot_start_) return false;
    try {
        bytes_ = std::make_unique<char[]>(capacity_);
        thread_ = std::thread([this] { read_when_asked(); });
        return true;
    } catch (const std::bad_alloc&) {
    } catch (const std::system_error&) {
    }
    cannot_start_ = true;
    return false;
}

InputWait BackgroundRead::wait() {
    std::unique_lock lock(mutex_);
    if (!stopped_ && state_ == State::idle) {
        if (!start(lock)) return InputWait::cannot;
        state_ = State::reading;
        read_asked_.notify_one();
    }
    changed_.wait(lock, [this] { return stopped_ || state_ != State::reading; });
    if (!stopped_) return InputWait::ready;
    // The input's bytes not needed stay for its next reader where the read
    // can be ended.
    for (int tries = 0; state_ == State::reading && tries < CANCEL_TRIES; ++tries) {
        if (input_.cancel()) break;
        changed_.wait_for(lock, CANCEL_RETRY_PAUSE, [this] { return state_ != State::reading; });
    }
    return InputWait::stopped;
}

void BackgroundRead::stop() {
    {
        const std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    changed_.notify_all();
}

BackgroundRead::State BackgroundRead::state() {
    const std::lock_guard lock(mutex_);
    return state_;
}

bool BackgroundRead::take(char* buffer, std::size_t capacity, std::ptrdiff_t& got) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return state_ != State::reading; });
    if (state_ != State::held) return false;
    if (result_ <= 0) {
        got = result_;
        errno = error_;
        state_ = State::idle;
        return true;
    }
    const auto held = static_cast<std::size_t>(result_);
    const std::size_t handed = std::min(capacity, held - taken_);
    std::memcpy(buffer, bytes_.get() + taken_, handed);
    taken_ += handed;
    if (taken_ == held) state_ = State::idle;
    got = static_cast<std::ptrdiff_t>(handed);
    return true;
}

void BackgroundRead::read_when_asked() {
    std::unique_lock lock(mutex_);
    input_.on_background_thread();
    for (;;) {
        read_asked_.wait(lock, [this] { return closing_ || state_ == State::reading; });
        if (closing_) return;
        if (stopped_) {
            // Nobody wants the bytes any more: leave them in the input.
            state_ = State::idle;
            changed_.notify_all();
            continue;
        }
        lock.unlock();
        const std::ptrdiff_t got = input_.read(bytes_.get(), capacity_);
        const int error = errno;
        const bool cancelled = got < 0 && input_.read_was_cancelled();
        lock.lock();
        if (cancelled) {
            // No read happened: a later one is the input's own again.
            state_ = State::idle;
        } else {
            state_ = State::held;
            result_ = got;
            error_ = error;
            taken_ = 0;
        }
        changed_.notify_all();
    }
}
