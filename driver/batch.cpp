/*
 * Bounds the case count and runs each batch through a pipeline built for that call alone.
 */
#include "driver/batch.h"

#include <limits>

#include "driver/chunk_pipeline.h"

std::int32_t cases_to_run(std::int64_t count_as_read) {
    if (count_as_read <= 0) return 0;
    // Compared while still 64 bits wide: narrowed first, 4294967297 would become 1.
    if (count_as_read > std::numeric_limits<std::int32_t>::max()) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(count_as_read);
}

BatchRun run_batch(InputSource& input, AnswerWriter& writer, WorkerPool& workers, InputForm form, ChunkSizes sizes) {
    ChunkPipeline pipeline(input, writer, workers, form, sizes);
    return pipeline.run();
}
