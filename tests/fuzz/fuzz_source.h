// How a fuzz input cuts its data into reads and ends, for a ScriptedSource.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fuzz_bytes.h"
#include "support/scripted_source.h"

// Leading byte: piece count (low 3 bits) and how the input ends (bit 3); then
// one byte per piece, 0 standing for "as much as the reader asks for".
inline SourceScript take_source_script(FuzzBytes& bytes) {
    SourceScript script;
    const std::uint8_t head = bytes.take();
    script.ends_with_error = (head & 0x08) != 0;
    for (int i = 0; i < (head & 0x07); ++i) {
        const std::uint8_t size = bytes.take();
        script.pieces.push_back(size == 0 ? std::size_t{1} << 30 : size);
    }
    return script;
}
