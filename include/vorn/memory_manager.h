/** @file Lets an application supply the memory of a decoder, an encoder or a thread pool. */

#ifndef VORN_MEMORY_MANAGER_H_
#define VORN_MEMORY_MANAGER_H_

#include <vorn/types.h>

#ifdef __cplusplus
extern "C" {
#endif

/**
 * Allocates `size` bytes, aligned as malloc aligns them.
 *
 * @return NULL on failure, which makes the call that needed the memory fail cleanly.
 */
typedef void* (*VornAllocFunction)(void* opaque, size_t size);

/** Releases a block that the matching VornAllocFunction returned. */
typedef void (*VornFreeFunction)(void* opaque, void* address);

/**
 * Where an object takes its own storage, its pixel planes and its other large buffers from. Small
 * bookkeeping still uses the global allocator.
 *
 * Set both functions, or neither for malloc and free. With a parallel runner they are called from
 * several threads at once. The record is copied; `opaque` must outlive the object.
 */
typedef struct VornMemoryManager {
  void* opaque;
  VornAllocFunction alloc;
  VornFreeFunction free;
} VornMemoryManager;

#ifdef __cplusplus
}
#endif

#endif /* VORN_MEMORY_MANAGER_H_ */
