// A worker's part: the reading rules over one chunk, the rule over the values
// read, and the answer lines, all into the chunk itself.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/pipeline/input_chunk.h"
#include "driver/reading/input_form.h"

// Reads, answers and formats every case of `chunk.bytes`, filling the
// chunk's results. The chunk starts where a read would start: after white
// space, or where the count ended. `token_bytes`: how much of a token that is
// not a number to keep. Throws std::bad_alloc when there is no memory for the
// lines.
void read_chunk(InputChunk& chunk, InputForm form, std::size_t token_bytes);

// The bytes of `chunk` consumed by the reads of its first `cases` cases, which
// it holds: where reading stops once the count is reached in it.
std::uint64_t consumed_by_cases(const InputChunk& chunk, InputForm form, std::uint64_t cases);

class CaseReader;
// The bytes `reader` has consumed once it has read `cases` more cases, or
// stopped short of them.
std::uint64_t consumed_by_cases(CaseReader& reader, InputForm form, std::uint64_t cases);
