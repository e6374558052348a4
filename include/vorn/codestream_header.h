/**
 * @file
 * What a file says about its image, its extra channels and its frames. The decoder fills these
 * records in; the encoder is given them.
 */

#ifndef VORN_CODESTREAM_HEADER_H_
#define VORN_CODESTREAM_HEADER_H_

#include <stdint.h>
#include <vorn/types.h>

/** The four-character type of a container box, such as "Exif" or "xml ". It has no terminator. */
typedef char VornBoxType[4];

/** The size of the preview image as stored, whatever the orientation. */
typedef struct VornPreviewSize {
  uint32_t xsize;
  uint32_t ysize;
} VornPreviewSize;

/** The timing of an animation. */
typedef struct VornAnimationInfo {
  /** Ticks per second, as a fraction. Frame durations are counted in ticks. */
  uint32_t tps_numerator;
  uint32_t tps_denominator;
  /** How often the animation plays; 0 is for ever. */
  uint32_t num_loops;
  /** Whether every frame carries a timecode. */
  VORN_BOOL have_timecodes;
} VornAnimationInfo;

/** The properties of the whole image. Fields of parts that the image lacks are 0. */
typedef struct VornBasicInfo {
  /** Whether the codestream is wrapped in a container of boxes. */
  VORN_BOOL in_container;

  /**
   * The size in pixels. The decoder reports it upright, unless VornDecoderSetKeepOrientation is
   * on; the encoder takes it as stored.
   */
  uint32_t xsize;
  uint32_t ysize;

  /** The depth of the original colour samples. It does not restrict the VornPixelFormat. */
  uint32_t bits_per_sample;
  /** How many of those bits are a floating-point exponent; 0 for integer samples. */
  uint32_t exp_bits;

  /** The luminance of full intensity, in nits. */
  float intensity_target;
  /** A lower bound on the luminance in the image, in nits. */
  float min_nits;
  /** Whether linear_below is a fraction of the display's peak, rather than nits. */
  VORN_BOOL relative_to_max_display;
  /** Tone mapping should leave everything darker than this unchanged. */
  float linear_below;

  /**
   * Whether the samples are stored in the image's own colour space, as lossless coding requires,
   * rather than in XYB.
   */
  VORN_BOOL original_profile;
  VORN_BOOL have_preview;
  VORN_BOOL have_animation;

  /**
   * What must be done to the pixels to show them upright, as in Exif: 1 nothing, 2 mirror left to
   * right, 3 turn by 180 degrees, 4 mirror top to bottom, 5 transpose, 6 turn clockwise, 7
   * transpose and turn by 180 degrees, 8 turn anticlockwise. It is 1 when the decoder does this
   * itself.
   */
  uint32_t orientation;

  /** 1 for grey, 3 for colour. */
  uint32_t color_channels;
  /** The number of extra channels, alpha included. */
  uint32_t num_extra_channels;

  /** The depth of the first alpha channel; 0 when there is none. */
  uint32_t alpha_bits;
  uint32_t alpha_exp_bits;
  /** Whether the colour samples are already multiplied by that alpha. */
  VORN_BOOL alpha_associated;

  VornPreviewSize preview;
  VornAnimationInfo animation;

  /** The size at which the image should be shown; xsize and ysize unless the file says more. */
  uint32_t intrinsic_xsize;
  uint32_t intrinsic_ysize;

  /** Zeros. */
  uint8_t reserved[100];
} VornBasicInfo;

/** What an extra channel means. */
typedef enum VornExtraChannelType VORN_ENUM_BASE {
  VORN_CHANNEL_ALPHA = 0,
  VORN_CHANNEL_DEPTH = 1,
  VORN_CHANNEL_SPOT_COLOR = 2,
  VORN_CHANNEL_SELECTION_MASK = 3,
  /** The K of a CMYK image; 0 is full ink. */
  VORN_CHANNEL_BLACK = 4,
  /** One channel of a camera's colour filter array. */
  VORN_CHANNEL_CFA = 5,
  VORN_CHANNEL_THERMAL = 6,
  /** Of no standard meaning, yet needed to show the image properly. */
  VORN_CHANNEL_UNKNOWN = 15,
  /** Of no standard meaning, and safe to ignore. */
  VORN_CHANNEL_OPTIONAL = 16
} VornExtraChannelType;

/** The properties of one extra channel. */
typedef struct VornExtraChannelInfo {
  VornExtraChannelType type;
  uint32_t bits_per_sample;
  /** How many of those bits are a floating-point exponent; 0 for integer samples. */
  uint32_t exp_bits;
  /** The channel is stored at 1 / 2^dim_shift of the image's size, and delivered at full size. */
  uint32_t dim_shift;
  /** The length of the channel's UTF-8 name in bytes, without a terminator. */
  uint32_t name_length;
  /** For VORN_CHANNEL_ALPHA: whether the colour samples are already multiplied by it. */
  VORN_BOOL alpha_associated;
  /** For VORN_CHANNEL_SPOT_COLOR: the ink's red, green, blue and solidity. */
  float spot_color[4];
  /** For VORN_CHANNEL_CFA: which channel of the filter array this is. */
  uint32_t cfa_channel;
} VornExtraChannelInfo;

/** How a frame's samples are combined with those of an earlier frame. */
typedef enum VornBlendMode VORN_ENUM_BASE {
  VORN_BLEND_REPLACE = 0,
  VORN_BLEND_ADD = 1,
  /** The frame is laid over the earlier one, by its alpha. */
  VORN_BLEND_BLEND = 2,
  VORN_BLEND_ALPHA_WEIGHTED_ADD = 3,
  VORN_BLEND_MULTIPLY = 4
} VornBlendMode;

/** The blending of a frame's colour channels, or of one of its extra channels. */
typedef struct VornBlendInfo {
  VornBlendMode blend_mode;
  /** The reference slot, 0 to 3, that holds the earlier frame. */
  uint32_t source;
  /** The index of the extra channel that serves as alpha. */
  uint32_t alpha;
  /** Whether the alpha, or the factor of VORN_BLEND_MULTIPLY, is first clamped to 0 to 1. */
  VORN_BOOL clamp;
} VornBlendInfo;

/**
 * Where a frame lies on the canvas and how it is blended. A decoder that coalesces frames has done
 * all this already, and reports only the size.
 */
typedef struct VornFrameLayer {
  /** Whether the frame has a size or an origin of its own. */
  VORN_BOOL have_crop;
  /** The frame's top left corner, which may lie outside the canvas. */
  int32_t crop_x0;
  int32_t crop_y0;
  uint32_t xsize;
  uint32_t ysize;
  VornBlendInfo blend_info;
  /**
   * The reference slot, 0 to 3, in which the blended frame is kept for later frames. A frame with
   * a duration is not kept when this is 0.
   */
  uint32_t save_as_reference;
} VornFrameLayer;

/** The properties of one frame. */
typedef struct VornFrameHeader {
  /** How long the frame is shown, in ticks. With 0 it is a layer below the next frame. */
  uint32_t duration;
  /** The SMPTE timecode 0xHHMMSSFF, if the animation has timecodes. */
  uint32_t timecode;
  /** The length of the frame's UTF-8 name in bytes, without a terminator. */
  uint32_t name_length;
  VORN_BOOL is_last;
  VornFrameLayer layer;
} VornFrameHeader;

#endif /* VORN_CODESTREAM_HEADER_H_ */
