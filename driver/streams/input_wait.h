// How a wait for input ended, for every layer that waits: the input source
// the batch reads, standard input, and the read on a thread of its own.
#pragma once

enum class InputWait {
    // A read would not wait now: bytes, the end or an error are there.
    ready,
    // Another thread asked that no more input be read; this lasts.
    stopped,
    // The input cannot be waited on together with a stop: its reader waits
    // for what it waits on, then reads.
    cannot,
};
