/**
 * @file A pool whose number of threads can follow the image's size (libvorn_threads).
 *
 *     void* pool = VornResizableParallelRunnerCreate(NULL);
 *     VornDecoderSetParallelRunner(decoder, VornResizableParallelRunner, pool);
 *     ... on VORN_DEC_BASIC_INFO:
 *     VornResizableParallelRunnerSetThreads(
 *         pool, VornResizableParallelRunnerSuggestThreads(info.xsize, info.ysize));
 *     ... decode, destroy the decoder ...
 *     VornResizableParallelRunnerDestroy(pool);
 *
 * Calls on one pool must not overlap; the pool does not check this.
 */

#ifndef VORN_RESIZABLE_PARALLEL_RUNNER_H_
#define VORN_RESIZABLE_PARALLEL_RUNNER_H_

#include <vorn/memory_manager.h>
#include <vorn/parallel_runner.h>

#ifdef __cplusplus
extern "C" {
#endif

/**
 * Creates a pool without workers.
 *
 * @param memory_manager is not used: the pool comes from the global allocator.
 * @return the pool, which the caller owns; NULL if memory runs out.
 */
VORN_EXPORT void* VornResizableParallelRunnerCreate(const VornMemoryManager* memory_manager);

/** Stops the workers and frees the pool, which may be NULL. No run may be in progress. */
VORN_EXPORT void VornResizableParallelRunnerDestroy(void* pool);

/**
 * Sets how many threads take part in a run, the calling one included: 0 and 1 both leave no
 * worker. Call it between runs. The process ends if the system cannot start a thread.
 */
VORN_EXPORT void VornResizableParallelRunnerSetThreads(void* pool, size_t num_threads);

/** @return one thread for each 65536 pixels, and at most the number of hardware threads. */
VORN_EXPORT uint32_t VornResizableParallelRunnerSuggestThreads(uint64_t xsize, uint64_t ysize);

/**
 * The pool's VornParallelRunner. The calling thread takes part, as thread 0.
 *
 * @return VORN_RUNNER_OK, also for an empty or reversed range, or the non-zero result of `init`.
 */
VORN_EXPORT int VornResizableParallelRunner(void* pool, void* opaque, VornRunnerInitFunction init,
                                            VornRunnerTaskFunction task, uint32_t begin,
                                            uint32_t end);

#ifdef __cplusplus
}
#endif

#endif /* VORN_RESIZABLE_PARALLEL_RUNNER_H_ */
