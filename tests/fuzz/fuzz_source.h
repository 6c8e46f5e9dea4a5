// How a fuzz input cuts its data into reads and ends, for a ScriptedSource.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "fuzz_bytes.h"
#include "support/scripted_source.h"

// Leading byte: piece count (low 3 bits) and how the input ends (bit 3); then
// one byte per piece, 0 standing for "all the input left" (a piece larger
// than any input here, which the reads take in as many goes as they need).
constexpr std::uint8_t SOURCE_PIECES_MASK = 0x07;
constexpr std::uint8_t SOURCE_ENDS_WITH_ERROR = 0x08;
constexpr std::size_t REST_OF_INPUT_PIECE = std::size_t{1} << 30;  // what a piece byte of 0 stands for

inline SourceScript take_source_script(FuzzBytes& bytes) {
    SourceScript script;
    const std::uint8_t head = bytes.take();
    script.ends_with_error = (head & SOURCE_ENDS_WITH_ERROR) != 0;
    for (int i = 0; i < (head & SOURCE_PIECES_MASK); ++i) {
        const std::uint8_t size = bytes.take();
        script.pieces.push_back(size == 0 ? REST_OF_INPUT_PIECE : size);
    }
    return script;
}

// The bytes take_source_script reads back as `script`'s pieces and end, for
// seeds written by program; std::invalid_argument for what none stand for.
inline std::string put_source_script(const SourceScript& script) {
    if (script.pieces.size() > SOURCE_PIECES_MASK) throw std::invalid_argument("too many pieces");
    std::string bytes(1, static_cast<char>(script.pieces.size() | (script.ends_with_error ? SOURCE_ENDS_WITH_ERROR : 0)));
    for (const std::size_t piece : script.pieces) {
        if (piece != REST_OF_INPUT_PIECE && (piece == 0 || piece > 0xff)) throw std::invalid_argument("piece size out of range");
        bytes += static_cast<char>(piece == REST_OF_INPUT_PIECE ? 0 : piece);
    }
    return bytes;
}
