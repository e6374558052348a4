/**
 * @file color_encoding.h
 * Describes a colour space without an ICC profile: by its white point, primaries and transfer
 * function. The enumerators carry the numbers of ISO/IEC 18181-1.
 *
 * The decoder fills a VornColorEncoding completely. When you fill one yourself, only the fields
 * that your enumerators call for are read; VornColorEncodingSetToSRGB gives a starting point.
 */

#ifndef VORN_COLOR_ENCODING_H_
#define VORN_COLOR_ENCODING_H_

#include <vorn/types.h>

#ifdef __cplusplus
extern "C" {
#endif

/** What the colour channels of an image mean. */
typedef enum VornColorSpace VORN_ENUM_BASE {
  /** Three channels of any primaries. CMYK images are reported as RGB too. */
  VORN_COLOR_SPACE_RGB = 0,
  /** One channel of luminance. The primaries do not apply. */
  VORN_COLOR_SPACE_GRAY = 1,
  /** The codec's own perceptual space, scaled to [0, 1]. Needs the perceptual rendering intent. */
  VORN_COLOR_SPACE_XYB = 2,
  /** None of the above: only an ICC profile can describe the image. */
  VORN_COLOR_SPACE_UNKNOWN = 3
} VornColorSpace;

/** The chromaticity of white. */
typedef enum VornWhitePoint VORN_ENUM_BASE {
  /** CIE standard illuminant D65: (0.3127, 0.3290). */
  VORN_WHITE_POINT_D65 = 1,
  /** Given by VornColorEncoding::white_point_xy. */
  VORN_WHITE_POINT_CUSTOM = 2,
  /** CIE standard illuminant E: (1/3, 1/3). */
  VORN_WHITE_POINT_E = 10,
  /** SMPTE RP 431-2 (digital cinema): (0.314, 0.351). */
  VORN_WHITE_POINT_DCI = 11
} VornWhitePoint;

/** The chromaticities of red, green and blue. */
typedef enum VornPrimaries VORN_ENUM_BASE {
  /** IEC 61966-2-1 (sRGB), which are also those of ITU-R BT.709. */
  VORN_PRIMARIES_SRGB = 1,
  /** Given by the three `primaries_*_xy` fields of VornColorEncoding. */
  VORN_PRIMARIES_CUSTOM = 2,
  /** ITU-R BT.2100, which are also those of BT.2020. */
  VORN_PRIMARIES_2100 = 9,
  /** SMPTE RP 431-2 (DCI-P3 and Display P3). */
  VORN_PRIMARIES_P3 = 11
} VornPrimaries;

/** The curve between linear light and sample values. */
typedef enum VornTransferFunction VORN_ENUM_BASE {
  /** ITU-R BT.709. */
  VORN_TRANSFER_FUNCTION_709 = 1,
  /** None of the others: only an ICC profile can describe the curve. */
  VORN_TRANSFER_FUNCTION_UNKNOWN = 2,
  /** Samples are proportional to light. */
  VORN_TRANSFER_FUNCTION_LINEAR = 8,
  /** IEC 61966-2-1. */
  VORN_TRANSFER_FUNCTION_SRGB = 13,
  /** The perceptual quantizer of SMPTE ST 2084: 1 is 10000 nits. */
  VORN_TRANSFER_FUNCTION_PQ = 16,
  /** SMPTE ST 428-1: a pure power curve with gamma 1/2.6. */
  VORN_TRANSFER_FUNCTION_DCI = 17,
  /** The hybrid log-gamma curve of ITU-R BT.2100. */
  VORN_TRANSFER_FUNCTION_HLG = 18,
  /** A pure power curve, given by VornColorEncoding::gamma. */
  VORN_TRANSFER_FUNCTION_GAMMA = 65535
} VornTransferFunction;

/** How colours outside a device's gamut are to be shown; the four intents of ICC.1. */
typedef enum VornRenderingIntent VORN_ENUM_BASE {
  VORN_RENDERING_INTENT_PERCEPTUAL = 0,
  /** Media-relative colorimetric. */
  VORN_RENDERING_INTENT_RELATIVE = 1,
  VORN_RENDERING_INTENT_SATURATION = 2,
  /** ICC-absolute colorimetric. */
  VORN_RENDERING_INTENT_ABSOLUTE = 3
} VornRenderingIntent;

/**
 * A colour space. Chromaticities are CIE 1931 (x, y); they are stored to six decimals, and none may
 * be 0. Custom values within 0.001 of a named white point, set of primaries or power curve are
 * taken as that one.
 */
typedef struct VornColorEncoding {
  VornColorSpace color_space;

  VornWhitePoint white_point;
  /** Read only for VORN_WHITE_POINT_CUSTOM, but reported for every white point. */
  double white_point_xy[2];

  /** Neither read nor reported for grey and XYB, and no more are the three fields after it. */
  VornPrimaries primaries;
  /** Read only for VORN_PRIMARIES_CUSTOM, but reported for all primaries. */
  double primaries_red_xy[2];
  double primaries_green_xy[2];
  double primaries_blue_xy[2];

  VornTransferFunction transfer_function;
  /**
   * For VORN_TRANSFER_FUNCTION_GAMMA, the exponent that takes linear light to samples, from 1/8192
   * to 1: what is commonly called "gamma 2.2" is 1/2.2 here. Otherwise unused.
   */
  double gamma;

  VornRenderingIntent rendering_intent;
} VornColorEncoding;

#ifdef __cplusplus
}
#endif

#endif /* VORN_COLOR_ENCODING_H_ */
