// The errno to report for a read or write that failed: the one the call
// set, or EIO where it set none (a source or sink in a test, say), so that
// a failure is never reported as no error.
#pragma once

#include <cerrno>

inline int errno_of_failure() { return errno != 0 ? errno : EIO; }
