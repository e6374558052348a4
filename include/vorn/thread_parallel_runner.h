/**
 * @file A pool with a fixed number of worker threads (libvorn_threads).
 *
 *     void* pool = VornThreadParallelRunnerCreate(
 *         NULL, VornThreadParallelRunnerDefaultNumWorkerThreads());
 *     VornDecoderSetParallelRunner(decoder, VornThreadParallelRunner, pool);
 *     ... decode ...
 *     VornDecoderDestroy(decoder);
 *     VornThreadParallelRunnerDestroy(pool);
 *
 * A pool serves one run at a time: decoders and encoders that work at the same time each need
 * their own.
 */

#ifndef VORN_THREAD_PARALLEL_RUNNER_H_
#define VORN_THREAD_PARALLEL_RUNNER_H_

#include <vorn/memory_manager.h>
#include <vorn/parallel_runner.h>

#ifdef __cplusplus
extern "C" {
#endif

/**
 * Creates a pool and starts its workers. With 0 workers, tasks run on the calling thread. The
 * process ends if the system cannot start a thread.
 *
 * @param memory_manager provides the pool object; NULL for malloc. It is copied.
 * @return the pool, which the caller owns; NULL if memory runs out or the manager has only one of
 *     its functions.
 */
VORN_EXPORT void* VornThreadParallelRunnerCreate(const VornMemoryManager* memory_manager,
                                                 size_t num_worker_threads);

/** Stops the workers and frees the pool, which may be NULL. No run may be in progress. */
VORN_EXPORT void VornThreadParallelRunnerDestroy(void* pool);

/**
 * The pool's VornParallelRunner. The calling thread waits while the workers run the tasks.
 *
 * @return VORN_RUNNER_OK (for an empty range without calling `init`); the non-zero result of
 *     `init`; VORN_RUNNER_FAILED if `end` is below `begin` or the pool is busy with another run.
 */
VORN_EXPORT int VornThreadParallelRunner(void* pool, void* opaque, VornRunnerInitFunction init,
                                         VornRunnerTaskFunction task, uint32_t begin, uint32_t end);

/** @return the number of hardware threads, or 0 if the platform does not tell. */
VORN_EXPORT size_t VornThreadParallelRunnerDefaultNumWorkerThreads(void);

#ifdef __cplusplus
}
#endif

#endif /* VORN_THREAD_PARALLEL_RUNNER_H_ */
