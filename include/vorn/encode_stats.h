/**
 * @file Where the bits of an encoded image went. Create a record, attach it with
 * VornEncoderCollectStats, encode, and read it. A record is used by one thread at a time.
 */

#ifndef VORN_ENCODE_STATS_H_
#define VORN_ENCODE_STATS_H_

#include <vorn/types.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VornEncoderStats VornEncoderStats;

typedef enum VornEncoderStatsKey VORN_ENUM_BASE {
  /** Bits written, by part of the codestream. Lossless frames of effort 1 may count none. */
  VORN_STAT_BITS_HEADERS = 0,
  VORN_STAT_BITS_TOC = 1,
  VORN_STAT_BITS_PATCH_DICTIONARY = 2,
  VORN_STAT_BITS_SPLINES = 3,
  VORN_STAT_BITS_NOISE = 4,
  VORN_STAT_BITS_QUANTIZATION = 5,
  VORN_STAT_BITS_MA_TREE = 6,
  VORN_STAT_BITS_MODULAR_GLOBAL = 7,
  VORN_STAT_BITS_LF = 8,
  VORN_STAT_BITS_MODULAR_LF_GROUPS = 9,
  VORN_STAT_BITS_HF_METADATA = 10,
  VORN_STAT_BITS_COEFF_ORDERS = 11,
  VORN_STAT_BITS_AC_HISTOGRAMS = 12,
  VORN_STAT_BITS_AC_TOKENS = 13,
  VORN_STAT_BITS_MODULAR_PASS_GROUPS = 14,
  /**
   * Blocks of VarDCT frames, by transform, over all the frames that the record counts. SMALL is
   * identity, 2x2 and 4x4.
   */
  VORN_STAT_BLOCKS_SMALL = 15,
  VORN_STAT_BLOCKS_4X8 = 16,
  VORN_STAT_BLOCKS_AFV = 17,
  VORN_STAT_BLOCKS_8X8 = 18,
  VORN_STAT_BLOCKS_16X16 = 19,
  VORN_STAT_BLOCKS_16X32 = 20,
  VORN_STAT_BLOCKS_32X32 = 21,
  VORN_STAT_BLOCKS_32X64 = 22,
  /** The same as VORN_STAT_BLOCKS_32X64. */
  VORN_STAT_KEY_23 = 23,
  VORN_STAT_BLOCKS_64X64 = 24,
  /** Always 0: no transform is counted here. */
  VORN_STAT_UNUSED_25 = 25
} VornEncoderStatsKey;

/** @return a record of zeros, which the caller owns; NULL if memory runs out. */
VORN_EXPORT VornEncoderStats* VornEncoderStatsCreate(void);

/** Frees the record, which may be NULL. */
VORN_EXPORT void VornEncoderStatsDestroy(VornEncoderStats* stats);

/** @return the counter; 0 for a NULL record or an unknown key. */
VORN_EXPORT size_t VornEncoderStatsGet(const VornEncoderStats* stats, VornEncoderStatsKey key);

/** Adds every counter of `other` to `stats`. Does nothing if either is NULL. */
VORN_EXPORT void VornEncoderStatsMerge(VornEncoderStats* stats, const VornEncoderStats* other);

#ifdef __cplusplus
}
#endif

#endif /* VORN_ENCODE_STATS_H_ */
