// How many CPUs this process may run on, which is how many threads it answers
// on unless told otherwise.
#pragma once

// The CPUs in the process's affinity mask where the platform has one (a
// container or `taskset` may allow fewer than the machine has), else the
// hardware's count; at least 1.
unsigned available_cpus();

// The threads a run answers on when --threads does not say: one per available
// CPU, up to MAX_THREADS. The end-to-end tests call it too: the program they
// start inherits their CPUs, under qemu-user and Wine as well.
unsigned default_thread_count();
