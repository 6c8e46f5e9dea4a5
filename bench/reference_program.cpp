// The straightforward program the fast one is measured against: scanf per
// value, one remainder per candidate, printf per answer.
#include <cstdio>

int main() {
    int count = 0;
    std::scanf("%d", &count);
    long long n = 0;
    while (count--) {
        std::scanf("%lld", &n);
        int answer = 0;
        for (long long i = 1; i < 2000; ++i) {
            if (n % i == 0 && n / i > 1000000000000000LL) ++answer;
        }
        if (n == 1000000000000000LL) ++answer;
        std::printf("%d\n", answer);
    }
    return 0;
}
