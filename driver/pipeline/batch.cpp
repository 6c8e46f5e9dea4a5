/*
 * Builds a pipeline for this one run, runs it and returns its result.
 */
#include "driver/pipeline/batch.h"

#include "driver/pipeline/chunk_pipeline.h"

BatchRun run_batch(InputSource& input, AnswerWriter& writer, WorkerPool& workers, InputForm form, ChunkSizes sizes) {
    ChunkPipeline pipeline(input, writer, workers, form, sizes);
    return pipeline.run();
}
