#include "driver/progress_line.h"

#include <cmath>
#include <cstdio>

namespace {

// snprintf into a string; every text here is short.
template <typename... Args>
std::string formatted(const char* format, Args... args) {
    char text[64];
    const int length = std::snprintf(text, sizeof text, format, args...);
    return std::string(text, length < 0 ? 0 : static_cast<std::size_t>(length));
}

// Bytes in the largest binary unit that leaves at least 1, with one decimal
// above plain bytes: dd and pv show sizes so.
std::string byte_amount(double bytes) {
    static const char* const UNITS[] = {"KiB", "MiB", "GiB", "TiB"};
    if (bytes < 1024) return formatted("%.0f B", bytes);
    int unit = 0;
    bytes /= 1024;
    // Past 1023.95 the decimal would round to 1024.0 of a unit that has a
    // larger one.
    while (unit < 3 && bytes >= 1023.95) {
        bytes /= 1024;
        ++unit;
    }
    return formatted("%.1f %s", bytes, UNITS[unit]);
}

// A count per second with a decimal prefix, as rates of things are given.
std::string count_rate(double rate) {
    if (rate < 1000) return formatted("%.0f", rate);
    static const char* const PREFIXES[] = {"k", "M", "G"};
    int prefix = 0;
    rate /= 1000;
    while (prefix < 2 && rate >= 999.95) {
        rate /= 1000;
        ++prefix;
    }
    return formatted("%.1f %s", rate, PREFIXES[prefix]);
}

// M:SS, or H:MM:SS from an hour on; with tenths, M:SS.T.
std::string clock_time(double seconds, bool tenths) {
    const auto units = static_cast<std::uint64_t>(std::floor(seconds * (tenths ? 10 : 1) + 0.5));
    const std::uint64_t whole = tenths ? units / 10 : units;
    const auto hours = static_cast<unsigned long long>(whole / 3600);
    const auto minutes = static_cast<unsigned>(whole / 60 % 60);
    const auto secs = static_cast<unsigned>(whole % 60);
    std::string text = hours != 0 ? formatted("%llu:%02u:%02u", hours, minutes, secs)
                                  : formatted("%u:%02u", minutes, secs);
    if (tenths) text += formatted(".%u", static_cast<unsigned>(units % 10));
    return text;
}

double per_second(double amount, double seconds) { return seconds > 0 ? amount / seconds : 0; }

}  // namespace

std::string progress_line(const ProgressFigures& figures, bool final) {
    std::string line = std::to_string(figures.values);
    line.append(" values, ").append(byte_amount(static_cast<double>(figures.bytes))).append(" read");
    if (final) line.append(" in ").append(clock_time(figures.seconds, true));
    line.append(", ").append(count_rate(per_second(static_cast<double>(figures.values), figures.seconds)));
    line.append(" values/s, ").append(byte_amount(per_second(static_cast<double>(figures.bytes), figures.seconds)));
    line.append("/s");
    if (!figures.input_now) return line;

    const InputFileExtent now = *figures.input_now;
    // An empty file, or one cut short under us, is all read.
    const std::uint64_t share = now.size == 0 || now.position >= now.size ? 100 : now.position * 100 / now.size;
    line.append(", ").append(std::to_string(share)).append("%");
    if (final || !figures.input_at_start || now.position >= now.size) return line;
    // The rest at the pace so far of this run, once there is one.
    const std::uint64_t start = figures.input_at_start->position;
    if (now.position <= start || figures.seconds <= 0) return line;
    const double pace = static_cast<double>(now.position - start) / figures.seconds;
    line.append(", ").append(clock_time(static_cast<double>(now.size - now.position) / pace, false)).append(" left");
    return line;
}
