// How many CPUs this process may run on, which is how many threads it answers
// on unless told otherwise.
#pragma once

// The CPUs in the process's affinity mask where the platform has one (a
// container or `taskset` may allow fewer than the machine has), else the
// hardware's count; at least 1.
unsigned available_cpus();
