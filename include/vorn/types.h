/** @file Definitions that every public header of Vorn builds on. */

#ifndef VORN_TYPES_H_
#define VORN_TYPES_H_

#include <stddef.h>
#include <stdint.h>

/** Marks a function that one of the shared libraries exports. */
#if defined(__GNUC__)
#define VORN_EXPORT __attribute__((visibility("default")))
#else
#define VORN_EXPORT
#endif

/** A truth value in records and arguments: 0 is false, anything else is true. */
#define VORN_BOOL int
#define VORN_TRUE 1
#define VORN_FALSE 0

/**
 * Follows the tag of every public enumeration. C lets a caller store any int in one, and the
 * library refuses the unknown values; C++ may only look at them if the underlying type is fixed.
 */
#ifdef __cplusplus
#define VORN_ENUM_BASE : int
#else
#define VORN_ENUM_BASE
#endif

#endif /* VORN_TYPES_H_ */
