/**
 * @file The callback through which the codec runs work on the application's threads.
 *
 * The codec starts no thread. libvorn_threads has two ready-made runners, declared in
 * thread_parallel_runner.h and resizable_parallel_runner.h. The simplest possible one is:
 *
 *     int Serial(void* runner_opaque, void* opaque, VornRunnerInitFunction init,
 *                VornRunnerTaskFunction task, uint32_t begin, uint32_t end) {
 *       const int result = init(opaque, 1);
 *       if (result != VORN_RUNNER_OK) return result;
 *       for (uint32_t i = begin; i < end; ++i) task(opaque, i, 0);
 *       return VORN_RUNNER_OK;
 *     }
 */

#ifndef VORN_PARALLEL_RUNNER_H_
#define VORN_PARALLEL_RUNNER_H_

#include <vorn/types.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VORN_RUNNER_OK 0
#define VORN_RUNNER_FAILED (-1)

/**
 * Prepares a run whose tasks will get thread ids below `num_threads`.
 *
 * @return VORN_RUNNER_OK, or another value, which the runner returns without running any task.
 */
typedef int (*VornRunnerInitFunction)(void* opaque, size_t num_threads);

/** Runs one task. Tasks that run at the same time must get different thread ids. */
typedef void (*VornRunnerTaskFunction)(void* opaque, uint32_t index, size_t thread_id);

/**
 * Calls `init` once, then `task` once for each index from `begin` to `end` - 1, in any order and
 * on any threads, and returns when all have finished. Both get `opaque`; `runner_opaque` is the
 * pointer that the application registered with the runner. The codec never nests runs.
 *
 * @return VORN_RUNNER_OK; the non-zero result of `init`; or VORN_RUNNER_FAILED if the runner could
 *     not do the work. Anything but VORN_RUNNER_OK fails the decode or encode.
 */
typedef int (*VornParallelRunner)(void* runner_opaque, void* opaque, VornRunnerInitFunction init,
                                  VornRunnerTaskFunction task, uint32_t begin, uint32_t end);

#ifdef __cplusplus
}
#endif

#endif /* VORN_PARALLEL_RUNNER_H_ */
