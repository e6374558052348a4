/** @file The options of VornEncoderFrameSettingsSetOption and ...SetFloatOption. */

#ifndef VORN_ENCODE_OPTIONS_H_
#define VORN_ENCODE_OPTIONS_H_

#include <vorn/types.h>

/**
 * Options are integers unless marked "float". A "switch" is 0 for off, 1 for on, or -1. Unless
 * stated, -1 is the default and leaves the choice to the encoder, and a value out of range gives
 * VORN_ENC_ERR_MISUSE. Values that are "not lossless" give VORN_ENC_ERR_MISUSE with lossless
 * settings: see VornEncoderSetFrameLossless.
 */
typedef enum VornOptionId VORN_ENUM_BASE {
  /** 1 (fastest) to 10, or 11 with expert options; default 7. Else VORN_ENC_ERR_UNSUPPORTED. */
  VORN_OPTION_EFFORT = 0,
  /** 0 (default) to 4: trades size for faster decoding. Else VORN_ENC_ERR_UNSUPPORTED. */
  VORN_OPTION_DECODE_SPEED = 1,
  /**
   * -1, 1, 2, 4 or 8: codes the frame at that fraction of its size, for decoders to enlarge. Above
   * 1 is not lossless.
   */
  VORN_OPTION_RESAMPLING_FACTOR = 2,
  /**
   * The same for the extra channels, which never use a smaller factor than the colour. Above 1 is
   * not lossless.
   */
  VORN_OPTION_EXTRA_CHANNEL_RESAMPLING_FACTOR = 3,
  /**
   * 0 (default) or 1: the input is already reduced by the resampling factor, which must then be
   * set. Another value fails without storing a reason.
   */
  VORN_OPTION_INPUT_PRE_DOWNSAMPLED = 4,
  /**
   * Float: has decoders add the grain of a 35 mm camera at this ISO speed; 0 (default) for none,
   * and above is not lossless. A negative value fails without storing a reason.
   */
  VORN_OPTION_PHOTON_NOISE_ISO = 5,
  /** Switch: estimates the image's noise and has decoders add it back. */
  VORN_OPTION_NOISE_SYNTHESIS = 6,
  /** Switch: codes small isolated spots apart from the image. */
  VORN_OPTION_DOT_DETECTION = 7,
  /** Switch: codes repeated shapes, such as letters, once. */
  VORN_OPTION_PATCH_DICTIONARY = 8,
  /** -1 to 3: passes of the decoder's edge-preserving filter. Above 0 is not lossless. */
  VORN_OPTION_EPF_ITERATIONS = 9,
  /** Switch: the decoder's Gabor-like smoothing. 1 is not lossless. */
  VORN_OPTION_GABOR_SMOOTHING = 10,
  /** Switch: Modular in place of VarDCT coding for lossy frames. -1 is off. */
  VORN_OPTION_MODULAR_MODE = 11,
  /** Switch: keeps the colour of fully transparent pixels. By default lossless frames do. */
  VORN_OPTION_KEEP_INVISIBLE_COLOR = 12,
  /** Switch: stores groups from the centre outward. On by default; setting -1 turns it off. */
  VORN_OPTION_CENTER_FIRST_GROUP_ORDER = 13,
  /**
   * The pixel that this order starts from, counted after resampling; -1 for the middle. One outside
   * a frame of several groups fails it.
   */
  VORN_OPTION_GROUP_ORDER_CENTER_X = 14,
  VORN_OPTION_GROUP_ORDER_CENTER_Y = 15,
  /** Switch: progressive Modular coding, by the Squeeze transform. */
  VORN_OPTION_SQUEEZE_PROGRESSIVE = 16,
  /** Switch: progressive VarDCT passes, from low to high frequencies. */
  VORN_OPTION_AC_PASSES_BY_FREQUENCY = 17,
  /** Switch: progressive VarDCT passes, from coarse to fine precision. */
  VORN_OPTION_AC_PASSES_BY_PRECISION = 18,
  /**
   * -1 to 2: how many frames of an eighth the size each are sent ahead of a VarDCT frame; none if
   * it is cropped or resampled. Fails a frame in which only the extra channels are resampled.
   */
  VORN_OPTION_LF_FRAME_LEVELS = 19,
  /**
   * Float, 0 to 100: gives a channel a palette if it uses less than this percentage of its range
   * over the frame (-1 for 95), or within a group (-1 for 80).
   */
  VORN_OPTION_GLOBAL_CHANNEL_PALETTE_PERCENT = 20,
  VORN_OPTION_GROUP_CHANNEL_PALETTE_PERCENT = 21,
  /** 0 to 70913: the most colours for which a palette is tried; -1 for 1024. */
  VORN_OPTION_PALETTE_MAX_COLORS = 22,
  /**
   * Switch: approximates the colours of an otherwise lossless frame by a palette with deltas; -1 is
   * off. From 8 bits per sample on, this works only for a frame with few enough colours for an
   * exact palette (see VORN_OPTION_PALETTE_MAX_COLORS). Any other frame, such as a photograph,
   * stays exact and is coded without prediction, which makes it much larger.
   */
  VORN_OPTION_LOSSY_PALETTE = 23,
  /** -1 to 2. Has no effect: `original_profile` of the basic info decides the colour transform. */
  VORN_OPTION_COLOR_TRANSFORM = 24,
  /** -1 to 41: the reversible colour transform of Modular frames; 0 is none and 6 YCoCg. */
  VORN_OPTION_MODULAR_RCT = 25,
  /** -1 to 3: Modular groups are 128 << value pixels wide and high. */
  VORN_OPTION_MODULAR_GROUP_SIZE_SHIFT = 26,
  /**
   * -1 to 15: 0 to 13 are the predictors of ISO/IEC 18181-1, 14 mixes the weighted and the gradient
   * one, and 15 mixes all.
   */
  VORN_OPTION_MODULAR_PREDICTOR = 27,
  /**
   * Float, 0 to 100: the percentage of pixels that context trees are learned from; -1 for 50. 0
   * fails a frame with lossy Modular channels.
   */
  VORN_OPTION_TREE_SAMPLE_PERCENT = 28,
  /** 0 to 11: how many earlier channels context trees may look at; -1 for 0. */
  VORN_OPTION_PREVIOUS_CHANNEL_PROPERTIES = 29,
  /** Switch: predicts a JPEG frame's chroma from its luma. -1 is on. */
  VORN_OPTION_JPEG_CHROMA_FROM_LUMA = 30,
  /**
   * 0 (default) or 1: lists the frame in the frame-index box, if there is a container. Else
   * VORN_ENC_ERR_UNSUPPORTED.
   */
  VORN_OPTION_FRAME_INDEX_ENTRY = 31,
  /** -1 to 11: the Brotli quality of JPEG reconstruction data, and of all the encoder's boxes. */
  VORN_OPTION_BROTLI_QUALITY = 32,
  /** Switch: compresses the boxes made from a JPEG file's metadata. -1 is on. */
  VORN_OPTION_COMPRESS_JPEG_METADATA = 33,
  /**
   * -1 to 3: whether frames with a side above 2048 are encoded region by region, which bounds the
   * memory used but does without dots, the centre-first order and frame-wide palettes. 0 is never;
   * 1 to 3 are whenever the other settings allow; -1 also weighs effort and distance. Else
   * VORN_ENC_ERR_UNSUPPORTED.
   */
  VORN_OPTION_STREAMING = 34,
  /** Switches: keep a JPEG file's metadata. -1 is on. Restoring the file needs Exif and XMP. */
  VORN_OPTION_JPEG_KEEP_EXIF = 35,
  VORN_OPTION_JPEG_KEEP_XMP = 36,
  /** Switch without effect: a JPEG file's JUMBF segments travel in its reconstruction data. */
  VORN_OPTION_JPEG_KEEP_JUMBF = 37,
  /** 0 or 1, without effect. Else VORN_ENC_ERR_UNSUPPORTED. */
  VORN_OPTION_RESERVED_38 = 38,
  /**
   * 0 (default) or 1: aims for a low numeric error, not a low visible one. Else
   * VORN_ENC_ERR_UNSUPPORTED. Without `original_profile`, 1 gives VORN_ENC_ERR_MISUSE but is still
   * stored, and frames are refused until it is set back to 0.
   */
  VORN_OPTION_NO_PERCEPTUAL_TUNING = 39
} VornOptionId;

#endif /* VORN_ENCODE_OPTIONS_H_ */
