/*
 * Counts the CPUs this process may be scheduled on, asking the platform's affinity call first and
 * the standard library when that gives no usable answer, then caps the count for the default
 * number of threads.
 */
#include "driver/command_line/available_cpus.h"

#include <algorithm>
#include <thread>

#include "driver/command_line/command_line.h"

#if defined(__linux__)
#include <sched.h>
#elif defined(_WIN32)
#include <bit>
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

unsigned available_cpus() {
#if defined(__linux__)
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) {
        return static_cast<unsigned>(CPU_COUNT(&allowed));
    }
#elif defined(_WIN32)
    DWORD_PTR process_mask = 0;
    DWORD_PTR system_mask = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) && process_mask != 0) {
        return static_cast<unsigned>(std::popcount(process_mask));
    }
#endif
    // hardware_concurrency() returns 0 when it cannot tell, so 1 stands in for it.
    const unsigned hardware = std::thread::hardware_concurrency();
    return hardware != 0 ? hardware : 1;
}

unsigned default_thread_count() { return std::min(available_cpus(), MAX_THREADS); }
