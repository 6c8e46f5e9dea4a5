#include "driver/progress/progress_line.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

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

// What a figure is worth to someone watching, least first: the first to go
// from a line too long for its terminal. The count of answers is never
// dropped; the share and the time say most about how long to wait; the
// rates and the bytes read can be worked out from the others.
enum class Worth { bytes_rate, bytes_read, values_rate, time, share, values };

// One figure on the line, and what joins it to the one before.
struct Field {
    std::string text;
    const char* joint;
    Worth worth;
};

std::vector<Field> line_fields(const ProgressFigures& figures, bool final) {
    std::vector<Field> fields;
    fields.push_back({std::to_string(figures.values) + " values", "", Worth::values});
    fields.push_back({byte_amount(static_cast<double>(figures.bytes)) + " read", ", ", Worth::bytes_read});
    // The time taken follows the bytes when they are there, or the values.
    if (final) fields.push_back({"in " + clock_time(figures.seconds, true), " ", Worth::time});
    const double values_rate = per_second(static_cast<double>(figures.values), figures.seconds);
    fields.push_back({count_rate(values_rate) + " values/s", ", ", Worth::values_rate});
    const double bytes_rate = per_second(static_cast<double>(figures.bytes), figures.seconds);
    fields.push_back({byte_amount(bytes_rate) + "/s", ", ", Worth::bytes_rate});
    if (!figures.input_now) return fields;

    const InputFileExtent now = *figures.input_now;
    // An empty file, or one cut short under us, is all read.
    const std::uint64_t share = now.size == 0 || now.position >= now.size ? 100 : now.position * 100 / now.size;
    fields.push_back({std::to_string(share) + "%", ", ", Worth::share});
    if (final || !figures.input_at_start || now.position >= now.size) return fields;
    // The rest at the pace so far of this run, once there is one.
    const std::uint64_t start = figures.input_at_start->position;
    if (now.position <= start || figures.seconds <= 0) return fields;
    const double pace = static_cast<double>(now.position - start) / figures.seconds;
    const double seconds_left = static_cast<double>(now.size - now.position) / pace;
    fields.push_back({clock_time(seconds_left, false) + " left", ", ", Worth::time});
    return fields;
}

std::string joined(const std::vector<Field>& fields) {
    std::string line;
    for (const Field& field : fields) line.append(line.empty() ? "" : field.joint).append(field.text);
    return line;
}

}  // namespace

std::string progress_line(const ProgressFigures& figures, bool final, std::size_t width) {
    std::vector<Field> fields = line_fields(figures, final);
    std::string line = joined(fields);
    while (line.size() > width && fields.size() > 1) {
        fields.erase(std::min_element(fields.begin(), fields.end(),
                                      [](const Field& a, const Field& b) { return a.worth < b.worth; }));
        line = joined(fields);
    }
    if (line.size() > width) line.resize(width);
    return line;
}
