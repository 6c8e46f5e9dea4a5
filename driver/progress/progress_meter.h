// --progress: counts the input bytes read and the answers written, and shows
// them on standard error a few times a second and once more at the end.
// It is told of each block read (the reading thread) and written (whichever
// thread writes), one at a time: its caller holds a lock around each call. The
// clock is looked at only when a block is read or written, never per value:
// a read or a write costs far more than reading the clock, and between them
// nothing it shows changes. A timer thread would show a rate falling while
// the input stalls, but would need the counts shared between threads and a
// lock around standard error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "driver/streams/byte_channels.h"
#include "driver/progress/progress_line.h"

struct ProgressSurroundings {
    OutputSink& display;  // standard error
    // A terminal: each update replaces the last in place ("\r", the line,
    // then clear to its end); the final line ends with "\n". Else every
    // update is a line of its own, so a log stays readable.
    bool terminal = false;
    // The terminal's width in columns now, asked at each line since the
    // window may be resized during a run; 0 when unknown, and then the line
    // is not cut.
    std::function<unsigned()> terminal_width;
    std::function<double()> seconds_now;  // a steady clock
    // Where standard input stands in its file and the file's size; nothing
    // when it is not a regular file.
    std::function<std::optional<InputFileExtent>()> input_extent;
};

class ProgressMeter {
public:
    static constexpr double SECONDS_BETWEEN_UPDATES = 0.25;

    explicit ProgressMeter(ProgressSurroundings surroundings);
    ProgressMeter(const ProgressMeter&) = delete;
    ProgressMeter& operator=(const ProgressMeter&) = delete;

    // A read of `bytes` bytes of input.
    void read(std::size_t bytes) {
        figures_.bytes += bytes;
        update_if_due();
    }
    // Answer lines handed to standard output, whole.
    void written(const char* data, std::size_t size);
    // Shows the final line; nothing is shown after it.
    void finish();

private:
    void update_if_due();
    void show(bool final);
    // The most characters a line may take where it is shown.
    std::size_t line_width() const;

    ProgressSurroundings surroundings_;
    ProgressFigures figures_;
    double start_ = 0;
    double next_update_ = 0;
    bool finished_ = false;
};
