#include "driver/progress/progress_meter.h"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include "driver/writing/line_ends.h"

ProgressMeter::ProgressMeter(ProgressSurroundings surroundings) : surroundings_(std::move(surroundings)) {
    start_ = surroundings_.seconds_now();
    next_update_ = start_ + SECONDS_BETWEEN_UPDATES;
    figures_.input_at_start = surroundings_.input_extent();
}

void ProgressMeter::written(const char* data, std::size_t size) {
    // One answer a line: counted here, a block at a time, rather than as
    // each answer is put.
    figures_.values += count_line_ends(data, size);
    update_if_due();
}

void ProgressMeter::update_if_due() {
    const double now = surroundings_.seconds_now();
    if (now < next_update_ || finished_) return;
    // On the interval's beat; after a slow block, a full interval from now
    // rather than a burst to catch up.
    next_update_ += SECONDS_BETWEEN_UPDATES;
    if (next_update_ <= now) next_update_ = now + SECONDS_BETWEEN_UPDATES;
    figures_.seconds = now - start_;
    show(false);
}

void ProgressMeter::finish() {
    if (finished_) return;
    figures_.seconds = surroundings_.seconds_now() - start_;
    show(true);
    finished_ = true;
}

std::size_t ProgressMeter::line_width() const {
    const unsigned columns = surroundings_.terminal ? surroundings_.terminal_width() : 0;
    if (columns == 0) return std::numeric_limits<std::size_t>::max();
    // The last column stays empty: a line that fills it leaves the cursor
    // waiting to wrap, where "ESC [ K" would clear its last character.
    return columns - 1;
}

void ProgressMeter::show(bool final) {
    figures_.input_now = surroundings_.input_extent();
    std::string text;
    if (surroundings_.terminal) text += '\r';
    text += progress_line(figures_, final, line_width());
    // "ESC [ K" clears what a longer line before left on the terminal.
    if (surroundings_.terminal) text += "\x1b[K";
    if (final || !surroundings_.terminal) text += '\n';
    // Progress is a courtesy: standard error failing must not stop the
    // answers.
    static_cast<void>(surroundings_.display.write_all(text.data(), text.size()));
}
