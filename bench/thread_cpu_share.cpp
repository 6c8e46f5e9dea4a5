// Loaded into a program with LD_PRELOAD, records the CPU time of each of its
// threads and, when it exits, writes to the file THREAD_SHARE_OUT names one
// line per thread and the busiest thread's share of the process's CPU time.
// That share bounds the speed-up more CPUs can give: a thread doing a third of
// the work makes the program at most 3 times faster on any number of them.
//
//   THREAD_SHARE_OUT=share.txt LD_PRELOAD=build/bench/libthread_cpu_share.so
//       cofactor-count --threads 32 < values.txt > answers.txt
//
// The program's standard streams are its data, so nothing goes to them. A
// thread's time is taken as it ends (after its thread_local destructors), the
// main thread's and any still running at exit when the process exits, just
// before the process's own total. A program that leaves through _exit or a
// fatal signal runs no exit handlers: the file then keeps the line "incomplete"
// written at start, never a figure that looks right and is not.

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

// Far more than the program ever starts; threads beyond it are counted, and
// the share is then not given, since the busiest might be among them.
constexpr int MAX_RECORDED_THREADS = 4096;

struct ThreadRecord {
    pthread_t thread;
    double cpu_seconds;
    bool ended;
};

// Written by the threads as they start and end, read at exit: all under the
// one mutex, which also keeps a thread from ending while its clock is read.
pthread_mutex_t records_mutex = PTHREAD_MUTEX_INITIALIZER;
ThreadRecord records[MAX_RECORDED_THREADS];
int records_used = 0;
int threads_unrecorded = 0;

// Its destructor is the thread-exit hook: it runs for a thread that returns,
// calls pthread_exit or is cancelled, whenever the value is not null.
pthread_key_t thread_end_hook;
bool measuring = false;
const char* output_path = nullptr;
// A child forked by the program exits too, and must not write its own record
// over the program's.
pid_t measured_process = 0;

double seconds(const timespec& time) { return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9; }

double clock_seconds(clockid_t clock) {
    timespec time{};
    if (clock_gettime(clock, &time) != 0) return 0;
    return seconds(time);
}

void record_thread_end(void* record) {
    const double used = clock_seconds(CLOCK_THREAD_CPUTIME_ID);
    pthread_mutex_lock(&records_mutex);
    auto* thread = static_cast<ThreadRecord*>(record);
    thread->cpu_seconds = used;
    thread->ended = true;
    pthread_mutex_unlock(&records_mutex);
}

void watch_this_thread() {
    pthread_mutex_lock(&records_mutex);
    ThreadRecord* record = nullptr;
    if (records_used < MAX_RECORDED_THREADS) {
        record = &records[records_used++];
        *record = ThreadRecord{pthread_self(), 0, false};
    } else {
        ++threads_unrecorded;
    }
    pthread_mutex_unlock(&records_mutex);
    if (record != nullptr) pthread_setspecific(thread_end_hook, record);
}

struct ThreadStart {
    void* (*routine)(void*);
    void* argument;
};

void* watched_thread(void* start_block) {
    const ThreadStart start = *static_cast<ThreadStart*>(start_block);
    std::free(start_block);
    if (measuring) watch_this_thread();
    return start.routine(start.argument);
}

void write_text(int file, const char* text) {
    std::size_t size = 0;
    while (text[size] != '\0') ++size;
    while (size > 0) {
        const ssize_t written = write(file, text, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        text += written;
        size -= static_cast<std::size_t>(written);
    }
}

// Marks the record as not yet written: only a normal exit replaces it.
void write_incomplete_record() {
    const int file = open(output_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file < 0) return;
    write_text(file,
               "incomplete: the program ended without running its exit handlers (_exit or a fatal signal); "
               "no thread times recorded\n");
    close(file);
}

__attribute__((constructor)) void start_measuring() {
    output_path = std::getenv("THREAD_SHARE_OUT");
    if (output_path == nullptr || *output_path == '\0') return;
    if (pthread_key_create(&thread_end_hook, record_thread_end) != 0) return;
    measured_process = getpid();
    write_incomplete_record();
    measuring = true;
    // The main thread is one of the threads: if it leaves by pthread_exit,
    // the hook records it like any other.
    watch_this_thread();
}

// Runs after the program's own static destructors and exit handlers, so the
// time it records covers them.
__attribute__((destructor)) void write_record() {
    if (!measuring || getpid() != measured_process) return;

    pthread_mutex_lock(&records_mutex);
    const int threads = records_used;
    const int unrecorded = threads_unrecorded;
    int running_at_exit = 0;
    double sum = 0;
    double busiest = 0;
    const char* states[MAX_RECORDED_THREADS];
    for (int i = 0; i < threads; ++i) {
        ThreadRecord& thread = records[i];
        if (!thread.ended) {
            if (pthread_equal(thread.thread, pthread_self())) {
                thread.cpu_seconds = clock_seconds(CLOCK_THREAD_CPUTIME_ID);
                states[i] = "exiting";
            } else {
                // Alive: it cannot pass its end hook while the mutex is held.
                clockid_t clock{};
                thread.cpu_seconds = pthread_getcpuclockid(thread.thread, &clock) == 0 ? clock_seconds(clock) : 0;
                states[i] = "running";
                ++running_at_exit;
            }
        } else {
            states[i] = "ended";
        }
        sum += thread.cpu_seconds;
        if (thread.cpu_seconds > busiest) busiest = thread.cpu_seconds;
    }
    // Last, so that every thread's time above is inside it.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    pthread_mutex_unlock(&records_mutex);
    const double process = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;

    const int file = open(output_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file < 0) return;
    for (int i = 0; i < threads; ++i) {
        dprintf(file, "thread %d %s %s %.6f\n", i, i == 0 ? "main" : "started", states[i], records[i].cpu_seconds);
    }
    dprintf(file, "threads %d\nthreads_running_at_exit %d\nthreads_unrecorded %d\n", threads, running_at_exit,
            unrecorded);
    dprintf(file, "process_cpu_seconds %.6f\nthread_cpu_sum_seconds %.6f\nbusiest_thread_cpu_seconds %.6f\n",
            process, sum, busiest);
    if (unrecorded > 0) {
        write_text(file, "busiest_share unknown: more threads than recorded\n");
    } else if (busiest <= 0) {
        write_text(file, "busiest_share unknown: no CPU time measured\n");
    } else {
        dprintf(file, "busiest_share 1/%.2f\n", process / busiest);
    }
    close(file);
}

}  // namespace

// Every thread the program starts, std::thread's included, comes through here
// and runs watched_thread first.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*routine)(void*),
                              void* argument) noexcept {
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const auto create = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    if (create == nullptr) return EAGAIN;
    auto* start = static_cast<ThreadStart*>(std::malloc(sizeof(ThreadStart)));
    if (start == nullptr) return EAGAIN;
    *start = ThreadStart{routine, argument};
    const int error = create(thread, attributes, watched_thread, start);
    if (error != 0) std::free(start);
    return error;
}
