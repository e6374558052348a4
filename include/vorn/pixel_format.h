/**
 * @file
 * How pixels lie in the application's memory, for decoding and encoding alike.
 */

#ifndef VORN_PIXEL_FORMAT_H_
#define VORN_PIXEL_FORMAT_H_

#include <stdint.h>
#include <vorn/types.h>

/** The type of one sample in a pixel buffer. */
typedef enum VornSampleType VORN_ENUM_BASE {
  /** IEEE 754 single precision. The nominal range is 0 to 1; values outside it are kept. */
  VORN_SAMPLE_FLOAT32 = 0,
  /**
   * One byte; 0 to 255 unless a VornBitDepth says otherwise. The decoder dithers it: see its pixel
   * output in decode.h.
   */
  VORN_SAMPLE_UINT8 = 2,
  /** Two bytes; 0 to 65535 unless a VornBitDepth says otherwise. */
  VORN_SAMPLE_UINT16 = 3,
  /**
   * IEEE 754 half precision, with the nominal range of VORN_SAMPLE_FLOAT32. Decoded values that are
   * too large for it become infinite.
   *
   * In a channel that stores half floats, the encoder takes the bits of infinity for 65536, and
   * those of NaN for the values from there to 131008; greater values become infinite, which
   * lossless coding refuses. A channel that stores floats of another kind gets the infinities and
   * NaN of half-float input as they are. Infinities and NaN that an image stores in any float
   * format stay infinities and NaN in this type and in VORN_SAMPLE_FLOAT32. A lossless half-float
   * channel gives its bits back in this type, NaN payloads included, unless it is blended,
   * converted or un-premultiplied on the way; then a NaN comes out as the quiet NaN.
   */
  VORN_SAMPLE_FLOAT16 = 5
} VornSampleType;

/** The byte order of samples wider than one byte. */
typedef enum VornEndianness VORN_ENUM_BASE {
  VORN_ENDIAN_NATIVE = 0,
  VORN_ENDIAN_LITTLE = 1,
  VORN_ENDIAN_BIG = 2
} VornEndianness;

/**
 * The layout of a pixel buffer: rows from top to bottom, pixels from left to right, the channels
 * of a pixel next to each other. The last row need not be padded to the alignment.
 */
typedef struct VornPixelFormat {
  /** 1: grey. 2: grey and alpha. 3: colour. 4: colour and alpha. */
  uint32_t num_channels;
  VornSampleType data_type;
  VornEndianness endianness;
  /** The row stride is rounded up to a multiple of this many bytes; 0 and 1 pack the rows. */
  uint32_t align;
} VornPixelFormat;

/** Where the range of the integer samples in a pixel buffer comes from. */
typedef enum VornBitDepthType VORN_ENUM_BASE {
  /** The whole range of the sample type. This is the default. */
  VORN_BIT_DEPTH_FROM_PIXEL_FORMAT = 0,
  /** The image's own depth: a 10-bit image has samples from 0 to 1023 in a 16-bit buffer. */
  VORN_BIT_DEPTH_FROM_CODESTREAM = 1,
  /** The depth given in VornBitDepth::bits_per_sample. Only the decoder accepts it. */
  VORN_BIT_DEPTH_EXPLICIT = 2
} VornBitDepthType;

/** The range of the integer samples in a pixel buffer. Float samples are not affected by it. */
typedef struct VornBitDepth {
  VornBitDepthType type;
  /** With VORN_BIT_DEPTH_EXPLICIT: full intensity is 2^bits_per_sample - 1. */
  uint32_t bits_per_sample;
  /** Exponent bits of the samples; 0 for integers. */
  uint32_t exp_bits;
} VornBitDepth;

#endif /* VORN_PIXEL_FORMAT_H_ */
