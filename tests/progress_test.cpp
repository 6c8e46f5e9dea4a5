// --progress: the figures on its line, and when and how the meter shows
// them, against a clock the test moves.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "driver/progress/progress_line.h"
#include "driver/progress/progress_meter.h"

namespace {

// Binary units for the byte figures, each built from the one before. TiB is 2 to the 40th, so the
// largest figure used here, 2048 * TiB, is 2 to the 51st and still fits in 64 bits.
constexpr std::uint64_t KiB = 1024;
constexpr std::uint64_t MiB = KiB * KiB;
constexpr std::uint64_t TiB = MiB * MiB;

// One exact line and the figures it is made from. A case that leaves out the input extents stands
// for input with no known size, so its line ends after the rates, with no share and no time left.
struct LineCase {
    const char* name;
    ProgressFigures figures;
    // Chooses the closing form of the line, which gives the time taken after the bytes and has no
    // time left, even when part of the file is unread.
    bool final;
    std::string line;
};

// Position first, then size. A position past the size is allowed: at(10, 5) is the shrunken file,
// whose share stops at 100%.
InputFileExtent at(std::uint64_t position, std::uint64_t size) { return {position, size}; }

// Rates go to the nearest figure but the share goes down: 3 MiB in 3723.4 s is 844.8 and shows as
// 845 B/s, while 1000 of 1500 bytes is 66.7 and shows as 66%. A file is 100% only once it is all
// read.
TEST(ProgressLine, ShowsCountsRatesShareAndTimeLeft) {
    // The time left is the unread bytes over the pace of this run. From 500 to 1000 in 10 s is 50
    // B/s, so the 500 bytes left take 0:10; 99,999 bytes at 1 B/s give 27:46:39. The time taken
    // rounds a half up: 62.25 is exact in binary, a true tie, and must show as 1:02.3.
    const std::vector<LineCase> cases = {
        {"nothing yet, no time passed", {}, false, "0 values, 0 B read, 0 values/s, 0 B/s"},
        {"just under the first units", {.values = 999, .bytes = 1023, .seconds = 1}, false,
         "999 values, 1023 B read, 999 values/s, 1023 B/s"},
        {"the first units", {.values = 1000, .bytes = 1024, .seconds = 1}, false,
         "1000 values, 1.0 KiB read, 1.0 k values/s, 1.0 KiB/s"},
        // 1023.99 KiB would round to "1024.0 KiB".
        {"rounding up into the next unit", {.values = 999'999, .bytes = MiB - 1, .seconds = 1}, false,
         "999999 values, 1.0 MiB read, 1.0 M values/s, 1.0 MiB/s"},
        {"rates over the time so far", {.values = 1'048'576, .bytes = 20 * MiB, .seconds = 2}, false,
         "1048576 values, 20.0 MiB read, 524.3 k values/s, 10.0 MiB/s"},
        {"the largest units, and beyond them",
         {.values = 25'000'000'000, .bytes = 2048 * TiB, .seconds = 10}, false,
         "25000000000 values, 2048.0 TiB read, 2.5 G values/s, 204.8 TiB/s"},
        {"a file a quarter read", {.values = 10, .bytes = 250, .seconds = 1, .input_at_start = at(0, 1000),
         .input_now = at(250, 1000)}, false, "10 values, 250 B read, 10 values/s, 250 B/s, 25%, 0:03 left"},
        // The time left goes by this run's pace through the file, not by
        // where it began, and the share by the whole file.
        {"a run that began partway", {.values = 0, .bytes = 500, .seconds = 10, .input_at_start = at(500, 1500),
         .input_now = at(1000, 1500)}, false, "0 values, 500 B read, 0 values/s, 50 B/s, 66%, 0:10 left"},
        {"a minute left", {.values = 0, .bytes = 100, .seconds = 10, .input_at_start = at(0, 700),
         .input_now = at(100, 700)}, false, "0 values, 100 B read, 0 values/s, 10 B/s, 14%, 1:00 left"},
        {"hours left", {.values = 0, .bytes = 1, .seconds = 1, .input_at_start = at(0, 100'000),
         .input_now = at(1, 100'000)}, false, "0 values, 1 B read, 0 values/s, 1 B/s, 0%, 27:46:39 left"},
        {"no pace yet: no time left", {.seconds = 1, .input_at_start = at(0, 1000), .input_now = at(0, 1000)},
         false, "0 values, 0 B read, 0 values/s, 0 B/s, 0%"},
        {"the file all read", {.values = 2, .bytes = 1000, .seconds = 1, .input_at_start = at(0, 1000),
         .input_now = at(1000, 1000)}, false, "2 values, 1000 B read, 2 values/s, 1000 B/s, 100%"},
        {"an empty file", {.seconds = 1, .input_at_start = at(0, 0), .input_now = at(0, 0)}, false,
         "0 values, 0 B read, 0 values/s, 0 B/s, 100%"},
        {"a file that shrank under the reader", {.bytes = 10, .seconds = 1, .input_at_start = at(0, 10),
         .input_now = at(10, 5)}, false, "0 values, 10 B read, 0 values/s, 10 B/s, 100%"},

        {"final: the time taken, with tenths", {.values = 10, .bytes = 1000, .seconds = 62.25}, true,
         "10 values, 1000 B read in 1:02.3, 0 values/s, 16 B/s"},
        {"final: an hour and more", {.values = 7'200'000, .bytes = 3 * MiB, .seconds = 3723.4}, true,
         "7200000 values, 3.0 MiB read in 1:02:03.4, 1.9 k values/s, 845 B/s"},
        {"final: no time passed", {.values = 3}, true, "3 values, 0 B read in 0:00.0, 0 values/s, 0 B/s"},
        // A count met before the end of the file leaves the rest unread; the
        // share says so, and no time is left.
        {"final: a file not all read", {.values = 5, .bytes = 500, .seconds = 1, .input_at_start = at(0, 1000),
         .input_now = at(500, 1000)}, true, "5 values, 500 B read in 0:01.0, 5 values/s, 500 B/s, 50%"},
    };
    // No width is passed, so each line comes back whole. EXPECT_EQ lets the loop go on after a
    // mismatch, and the name tells which case it was.
    for (const LineCase& c : cases) EXPECT_EQ(progress_line(c.figures, c.final), c.line) << c.name;
}

struct WidthCase {
    std::size_t width;
    std::string line;
};

// Each width takes the longest line that fits: at its exact length a line
// stays whole, one less drops the next figure.
void expect_fitted(const ProgressFigures& figures, bool final, const std::vector<WidthCase>& cases) {
    for (const WidthCase& c : cases) {
        // Checks the exact text, so a row also fixes which figures were dropped, not just that the
        // line is short enough.
        EXPECT_EQ(progress_line(figures, final, c.width), c.line) << "width " << c.width;
        // Only rows whose line fills the width exactly can be tried one column narrower. The test
        // for 0 comes first because the last row has an empty line at width 0, and 0 - 1 would
        // wrap to the largest size, where the whole line fits.
        if (c.width > 0 && c.line.size() == c.width) {
            EXPECT_LT(progress_line(figures, final, c.width - 1).size(), c.width) << "width " << c.width - 1;
        }
    }
}

// Figures go in a fixed order: the byte rate, the bytes read, the value rate, the time left, then
// the share. The count stays to the end and is the only figure that may be cut short.
TEST(ProgressLine, DropsTheFiguresLeastWorthALookToFitItsWidth) {
    const ProgressFigures update = {.values = 10, .bytes = 250, .seconds = 1, .input_at_start = at(0, 1000),
                                    .input_now = at(250, 1000)};
    // Rows come in pairs around each step. The whole line is 59 long; at 58 the byte rate goes,
    // with its comma and space, which takes 9 and leaves 50. That line holds down to width 50, and
    // at 49 the bytes read go too.
    expect_fitted(update, false,
                  {
                      {80, "10 values, 250 B read, 10 values/s, 250 B/s, 25%, 0:03 left"},
                      {59, "10 values, 250 B read, 10 values/s, 250 B/s, 25%, 0:03 left"},
                      {58, "10 values, 250 B read, 10 values/s, 25%, 0:03 left"},
                      {50, "10 values, 250 B read, 10 values/s, 25%, 0:03 left"},
                      {49, "10 values, 10 values/s, 25%, 0:03 left"},
                      {38, "10 values, 10 values/s, 25%, 0:03 left"},
                      {37, "10 values, 25%, 0:03 left"},
                      {25, "10 values, 25%, 0:03 left"},
                      {24, "10 values, 25%"},
                      {14, "10 values, 25%"},
                      {13, "10 values"},
                      {9, "10 values"},
                      // Too narrow even for the count: cut, never wrapped.
                      {8, "10 value"},
                      {1, "1"},
                      {0, ""},
                  });
    // The time taken stays with the count once the bytes are gone.
    const ProgressFigures last = {.values = 5, .bytes = 500, .seconds = 1, .input_at_start = at(0, 1000),
                                  .input_now = at(500, 1000)};
    // The time taken outlasts the value rate but goes before the share: at 23 both still fit, and
    // at 13 only the share is left beside the count.
    expect_fitted(last, true,
                  {
                      {56, "5 values, 500 B read in 0:01.0, 5 values/s, 500 B/s, 50%"},
                      {47, "5 values, 500 B read in 0:01.0, 5 values/s, 50%"},
                      {35, "5 values in 0:01.0, 5 values/s, 50%"},
                      {23, "5 values in 0:01.0, 50%"},
                      {13, "5 values, 50%"},
                      {8, "5 values"},
                  });
    // From a pipe: no share, no time left.
    expect_fitted({.values = 7, .bytes = 2048, .seconds = 2}, false,
                  {
                      {45, "7 values, 2.0 KiB read, 4 values/s, 1.0 KiB/s"},
                      {34, "7 values, 2.0 KiB read, 4 values/s"},
                      {20, "7 values, 4 values/s"},
                      {19, "7 values"},
                  });
}

// Keeps what the meter writes in memory, so a test can compare the whole output at its end,
// carriage returns and escape sequences included.
class TextSink final : public OutputSink {
public:
    std::size_t write_all(const char* data, std::size_t size) override {
        text.append(data, size);
        // Reports the full size as written, so no write comes up short in these tests.
        return size;
    }
    std::string text;
};

// What happens to the meter, at a time on the test's clock.
struct Step {
    // A point on the clock, not a wait since the step before. Steps may share a time, as the last
    // read and the finish at 0.5 do.
    double seconds;
    enum { read, written, finish } what;
    std::string answers = "";  // written: the answer lines
    std::size_t bytes = 0;     // read
};

// A script of calls and all the output it must give, so an update too many fails a case just as a
// missing one does.
struct MeterCase {
    const char* name;
    bool terminal;
    std::vector<Step> steps;
    std::string shown;
};

// The interval counts as over when exactly a quarter second has passed. The beat times, such as
// 0.25, 0.5 and 2.25, are exact in binary, so no rounding can push them to the wrong side, while
// 0.49 falls short. The finish needs no interval: it writes its line at once. Values are counted
// by the answer lines written, so "28\n1\n0\n" adds 3.
TEST(ProgressMeter, ShowsUpdatesOnTheBeatAndALastLine) {
    const std::string A = "0 values, ";  // how every line here with no answers begins
    const std::vector<MeterCase> cases = {
        {"nothing before the first quarter second", false,
         {{0.1, Step::read, "", 100}, {0.2, Step::written, "1\n2\n"}, {0.3, Step::finish}},
         "2 values, 100 B read in 0:00.3, 7 values/s, 333 B/s\n"},
        {"an update a quarter second, whatever the blocks between", false,
         {{0.25, Step::read, "", 10}, {0.3, Step::read, "", 10}, {0.49, Step::read, "", 10},
          {0.5, Step::written, "28\n1\n0\n"}, {0.6, Step::finish}},
         A + "10 B read, 0 values/s, 40 B/s\n"
             "3 values, 30 B read, 6 values/s, 60 B/s\n"
             "3 values, 30 B read in 0:00.6, 5 values/s, 50 B/s\n"},
        // A long wait for input gives one update when it ends, and the next
        // a full interval later, not a burst to catch up.
        {"after a slow block, the next update an interval on", false,
         {{2.0, Step::read, "", 3}, {2.1, Step::read, "", 1}, {2.25, Step::read, "", 1}},
         A + "3 B read, 0 values/s, 2 B/s\n" + A + "5 B read, 0 values/s, 2 B/s\n"},
        {"a terminal: updates in place, the last line ended", true,
         {{0.25, Step::read, "", 5}, {0.5, Step::read, "", 5}, {0.5, Step::finish}},
         "\r" + A + "5 B read, 0 values/s, 20 B/s\x1b[K"
         "\r" + A + "10 B read, 0 values/s, 20 B/s\x1b[K"
         "\r" + A + "10 B read in 0:00.5, 0 values/s, 20 B/s\x1b[K\n"},
        {"nothing after the last line", false,
         {{1.0, Step::finish}, {2.0, Step::read, "", 5}, {3.0, Step::finish}},
         A + "0 B read in 0:01.0, 0 values/s, 0 B/s\n"},
    };
    for (const MeterCase& c : cases) {
        TextSink display;
        double now = 0;
        // Built while the clock is at 0, which makes that the start for the rates. The clock is
        // read through a reference, so the display and the time are declared first and outlive the
        // meter. A width of 0 means not known, and the empty extent leaves out the share.
        ProgressMeter meter({.display = display, .terminal = c.terminal, .terminal_width = [] { return 0u; },
                             .seconds_now = [&now] { return now; },
                             .input_extent = [] { return std::optional<InputFileExtent>(); }});
        for (const Step& step : c.steps) {
            // The clock moves before the call, since the meter reads the time during it.
            now = step.seconds;
            switch (step.what) {
                case Step::read: meter.read(step.bytes); break;
                case Step::written: meter.written(step.answers.data(), step.answers.size()); break;
                case Step::finish: meter.finish(); break;
            }
        }
        // Compared while the meter still exists, so the text holds only what the steps caused. The
        // case with no finish step relies on this.
        EXPECT_EQ(display.text, c.shown) << c.name;
    }
}

TEST(ProgressMeter, AsksWhereTheFileStandsAtTheStartAndAtEachLine) {
    TextSink display;
    // Were times taken from zero and not from the meter's start, the first rate would be about 5
    // B/s, 500 bytes over 101 s, and not 500.
    double now = 100;  // the clock's own start does not show
    std::uint64_t position = 1000;
    // The extent is read through a reference at each call, and the first answer, 1000 of 3000, is
    // where this run begins.
    ProgressMeter meter({.display = display, .terminal = false, .terminal_width = [] { return 0u; },
                         .seconds_now = [&now] { return now; },
                         .input_extent = [&position] { return std::optional<InputFileExtent>({position, 3000}); }});
    // Moved only after the meter is built. Set earlier, 1500 would be the start as well, with no
    // pace and so no time left. As it is, 500 bytes in 1 s leave 1500 to go, which gives 0:03.
    position = 1500;
    now = 101;
    meter.read(500);
    // The position moves on with no matching read call. The last line shows that the share follows
    // the file, 100%, while the bytes follow the calls: 500 over 2 s, 250 B/s.
    position = 3000;
    now = 102;
    meter.finish();
    EXPECT_EQ(display.text,
              "0 values, 500 B read, 0 values/s, 500 B/s, 50%, 0:03 left\n"
              "0 values, 500 B read in 0:02.0, 0 values/s, 250 B/s, 100%\n");
}

// A window resized during a run: each line fits the width it has then,
// leaving the last column empty; a width not known leaves the line whole.
TEST(ProgressMeter, FitsEachLineOnATerminalToItsWidthThen) {
    TextSink display;
    double now = 0;
    // With the last column kept empty, 30 columns leave 29. The line without its byte rate is 30
    // long, one too many, so the bytes read go as well.
    unsigned columns = 30;
    ProgressMeter meter({.display = display, .terminal = true, .terminal_width = [&columns] { return columns; },
                         .seconds_now = [&now] { return now; },
                         .input_extent = [] { return std::optional<InputFileExtent>(); }});
    now = 0.25;
    meter.read(5);
    // The whole line is now 39 long and only 38 columns may be used, so just the byte rate goes.
    columns = 39;  // one more than the whole line: not enough
    now = 0.5;
    meter.read(5);
    // The width changes but not the clock: the last line is due at once and, with the width
    // unknown, is written whole.
    columns = 0;
    meter.finish();
    EXPECT_EQ(display.text,
              "\r0 values, 0 values/s\x1b[K"
              "\r0 values, 10 B read, 0 values/s\x1b[K"
              "\r0 values, 10 B read in 0:00.5, 0 values/s, 20 B/s\x1b[K\n");
}

TEST(ProgressMeter, LeavesLinesToAFileWhole) {
    TextSink display;
    double now = 0;
    // A width of 10 would leave room for little but the count if it were obeyed. With terminal
    // false it has no effect on the line, which also ends in a plain newline with no control
    // codes.
    ProgressMeter meter({.display = display, .terminal = false, .terminal_width = [] { return 10u; },
                         .seconds_now = [&now] { return now; },
                         .input_extent = [] { return std::optional<InputFileExtent>(); }});
    now = 1;
    meter.finish();
    EXPECT_EQ(display.text, "0 values, 0 B read in 0:01.0, 0 values/s, 0 B/s\n");
}

}  // namespace
