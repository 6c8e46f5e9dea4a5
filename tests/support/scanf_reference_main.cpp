// The program written the obvious way, with the C library's scanf and printf
// and the plain rule: the yardstick for the real program's bytes out.
#include <cstdio>

#include "support/reference_rule.h"

int main() {
    long long count = 0;
    if (std::scanf("%lld", &count) != 1) count = 0;
    if (count > 2147483647) count = 2147483647;  // counts beyond int32 run as many as int32 allows
    long long value = 0;
    for (long long left = count; left > 0; --left) {
        std::scanf("%lld", &value);  // a failed read keeps the previous value
        std::printf("%d\n", reference_count(value));
    }
    return 0;
}
