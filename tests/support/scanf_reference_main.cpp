// The program written the obvious way, with the C library's scanf and printf
// and the plain rule: the yardstick for the real program's bytes out, and
// for where it leaves a file for the next reader.
#include <cstdio>
#include <cstring>

#include "support/reference_rule.h"

int main(int argc, char* argv[]) {
    long long value = 0;
    if (argc > 1 && std::strcmp(argv[1], "--no-count") == 0) {
        // Values to the end of input; scanf tells a token that is not a
        // number (0) from the end (EOF). The message is the real program's
        // own: here only the status says so.
        int got = 0;
        while ((got = std::scanf("%lld", &value)) == 1) std::printf("%d\n", reference_count(value));
        return got == 0 ? 1 : 0;
    }
    long long count = 0;
    if (std::scanf("%lld", &count) != 1) count = 0;
    if (count > 2147483647) count = 2147483647;  // counts beyond int32 run as many as int32 allows
    for (long long left = count; left > 0; --left) {
        std::scanf("%lld", &value);  // a failed read keeps the previous value
        std::printf("%d\n", reference_count(value));
    }
    return 0;
}
