/**
 * @file The JPEG XL encoder.
 *
 * Describe the image, add its frames, close the input after the last one, then collect the bytes:
 *
 *     VornEncoder* enc = VornEncoderCreate(NULL);
 *     VornBasicInfo info;
 *     VornEncoderInitBasicInfo(&info);
 *     info.xsize = width;
 *     info.ysize = height;
 *     VornEncoderSetBasicInfo(enc, &info);
 *     VornEncoderFrameSettings* settings = VornEncoderFrameSettingsCreate(enc, NULL);
 *     VornEncoderAddImageFrame(settings, &format, pixels, pixels_size);
 *     VornEncoderCloseInput(enc);  // Before asking for output, so that the frame is the last.
 *     do {
 *       uint8_t chunk[65536], *next = chunk;
 *       size_t room = sizeof(chunk);
 *       status = VornEncoderProcessOutput(enc, &next, &room);
 *       fwrite(chunk, 1, next - chunk, file);
 *     } while (status == VORN_ENC_NEEDS_OUTPUT);
 *     VornEncoderDestroy(enc);
 *
 * That is lossy, at distance 1. For lossless coding set `original_profile` in the basic info and
 * call VornEncoderSetFrameLossless. A JPEG file needs no description: see VornEncoderAddJPEGFrame.
 *
 * Unless it says otherwise, a function that returns a VornEncoderStatus gives VORN_ENC_SUCCESS, or
 * VORN_ENC_ERROR and stores the reason, listed as "Errors", for VornEncoderGetError. What a pointer
 * argument points to is copied and stays the caller's. "The headers" are written by the first
 * VornEncoderProcessOutput or VornEncoderFlushInput that finds input queued. An encoder and its
 * frame settings are driven by one thread at a time.
 */

#ifndef VORN_ENCODE_H_
#define VORN_ENCODE_H_

#include <vorn/cms_interface.h>
#include <vorn/codestream_header.h>
#include <vorn/color_encoding.h>
#include <vorn/encode_options.h>
#include <vorn/encode_stats.h>
#include <vorn/memory_manager.h>
#include <vorn/parallel_runner.h>
#include <vorn/pixel_format.h>
#include <vorn/types.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VornEncoder VornEncoder;

/** What frames are encoded with. Belongs to its encoder. */
typedef struct VornEncoderFrameSettings VornEncoderFrameSettings;

typedef enum VornEncoderStatus VORN_ENUM_BASE {
  VORN_ENC_SUCCESS = 0,
  VORN_ENC_ERROR = 1,
  /** VornEncoderProcessOutput has more to deliver: call it again with fresh room. */
  VORN_ENC_NEEDS_OUTPUT = 2
} VornEncoderStatus;

typedef enum VornEncoderError VORN_ENUM_BASE {
  VORN_ENC_ERR_NONE = 0,
  /** Encoding or writing failed: no memory, a failing callback, settings that cannot be met. */
  VORN_ENC_ERR_INTERNAL = 1,
  /** The JPEG file could not be restored byte for byte. */
  VORN_ENC_ERR_JPEG_DATA = 3,
  /** A JPEG file or ICC profile is damaged, unsupported or does not fit the image. */
  VORN_ENC_ERR_INVALID_INPUT = 4,
  /** An option or value that this encoder does not have. */
  VORN_ENC_ERR_UNSUPPORTED = 0x80,
  /** A call out of order, or an argument out of range. */
  VORN_ENC_ERR_MISUSE = 0x81
} VornEncoderError;

/**
 * Serves a frame's pixels region by region, so that they need never be in memory all at once.
 * With a parallel runner the region callbacks may be called from several threads at once.
 */
typedef struct VornChunkedFrameInputSource {
  void* opaque;

  /** Fills in the layout of the colour channels, with or without alpha. `align` is not used. */
  void (*get_color_format)(void* opaque, VornPixelFormat* format);

  /**
   * Returns the address of pixel (x, y) of a region and stores the bytes from one of its rows to
   * the next. The pixels stay valid until release_region. NULL fails the frame.
   */
  const void* (*get_color_region)(void* opaque, size_t x, size_t y, size_t width, size_t height,
                                  size_t* stride);

  /** The same two for extra channel `index`, which has one sample for each pixel. */
  void (*get_extra_format)(void* opaque, size_t index, VornPixelFormat* format);
  const void* (*get_extra_region)(void* opaque, size_t index, size_t x, size_t y, size_t width,
                                  size_t height, size_t* stride);

  /** Called once for each region that was returned. */
  void (*release_region)(void* opaque, const void* region);
} VornChunkedFrameInputSource;

/** Takes the output as it is produced. Called only on the thread that drives the encoder. */
typedef struct VornEncoderOutputProcessor {
  void* opaque;

  /**
   * Lends a buffer for the bytes at the current position. `*size` comes in as the size wanted and
   * goes out as the size given, which may differ. NULL or size 0 stops the encoder with an error.
   */
  void* (*acquire_buffer)(void* opaque, size_t* size);

  /** Hands the buffer back. Its first `written` bytes are output; the position moves past them. */
  void (*return_buffer)(void* opaque, size_t written);

  /**
   * Moves the position, also beyond what has been written. May be NULL; the encoder then keeps
   * back what it cannot yet deliver in order, which takes more memory.
   */
  void (*seek)(void* opaque, uint64_t position);

  /** Promises that nothing before `position` will be written again. */
  void (*mark_final_position)(void* opaque, uint64_t position);
} VornEncoderOutputProcessor;

/**
 * Receives one of the encoder's working images as big-endian 16-bit RGB without row padding. The
 * arguments are valid during the call only.
 */
typedef void (*VornDebugImageCallback)(void* opaque, const char* label, size_t xsize, size_t ysize,
                                       const VornColorEncoding* color, const uint16_t* pixels);

/** @return major * 1000000 + minor * 1000 + patch. */
VORN_EXPORT uint32_t VornEncoderVersion(void);

/**
 * @param memory_manager NULL for malloc and free.
 * @return an encoder, which the caller owns; NULL if memory runs out or the manager has only one
 *     of its functions.
 */
VORN_EXPORT VornEncoder* VornEncoderCreate(const VornMemoryManager* memory_manager);

/**
 * Makes the encoder ready for another image. Frees all its frame settings, and drops queued input,
 * the runner and the output processor. Keeps the memory manager, the colour-management interface,
 * the last error, the permission for expert options and the Brotli quality of boxes.
 */
VORN_EXPORT void VornEncoderReset(VornEncoder* enc);

/** Frees the encoder, which may be NULL, and all its frame settings. */
VORN_EXPORT void VornEncoderDestroy(VornEncoder* enc);

/** @return the reason for the last VORN_ENC_ERROR. Success does not clear it. */
VORN_EXPORT VornEncoderError VornEncoderGetError(const VornEncoder* enc);

/** Replaces the colour management of VornGetDefaultCms. What `cms` points to must stay valid. */
VORN_EXPORT void VornEncoderSetCms(VornEncoder* enc, VornCmsInterface cms);

/**
 * Lets the encoder use the application's threads; a NULL runner keeps it on the calling one. The
 * output is the same either way. `opaque` must stay valid while the encoder works.
 *
 * Errors: MISUSE if called before since the last reset.
 */
VORN_EXPORT VornEncoderStatus VornEncoderSetParallelRunner(VornEncoder* enc,
                                                           VornParallelRunner runner, void* opaque);

/** Permits effort 11, which tries many settings and is extremely slow. */
VORN_EXPORT void VornEncoderAllowExpertOptions(VornEncoder* enc);

/**
 * Wraps the codestream in a container even if nothing calls for one, as boxes, JPEG reconstruction
 * data and level 10 do.
 *
 * Errors: MISUSE after the headers.
 */
VORN_EXPORT VornEncoderStatus VornEncoderUseContainer(VornEncoder* enc, VORN_BOOL use_container);

/**
 * Announces calls to VornEncoderAddBox.
 *
 * Errors: MISUSE after the headers.
 */
VORN_EXPORT VornEncoderStatus VornEncoderUseBoxes(VornEncoder* enc);

/**
 * Stores with a JPEG frame what a decoder needs to restore the file byte for byte. Call it before
 * VornEncoderAddJPEGFrame.
 *
 * Errors: MISUSE after the headers, or if a JPEG frame is already queued without that data.
 */
VORN_EXPORT VornEncoderStatus VornEncoderStoreJPEGMetadata(VornEncoder* enc, VORN_BOOL store);

/**
 * Limits the codestream to level 5, which every decoder reads, or declares level 10. The default,
 * -1, takes the lowest that the image allows.
 *
 * Errors: UNSUPPORTED for another value; MISUSE after the headers.
 */
VORN_EXPORT VornEncoderStatus VornEncoderSetCodestreamLevel(VornEncoder* enc, int level);

/** @return the level that the image as described so far needs: 5, 10, or -1 if none allows it. */
VORN_EXPORT int VornEncoderGetRequiredCodestreamLevel(const VornEncoder* enc);

/** Fills in the defaults: 8-bit RGB, upright, 10 ticks a second, and zero for all else. */
VORN_EXPORT void VornEncoderInitBasicInfo(VornBasicInfo* info);

/**
 * Describes the image. Call it before setting a colour or adding a frame.
 *
 * Integer samples have 1 to 24 bits. Floats have 2 to 8 exponent bits and 2 to 23 mantissa bits.
 * Non-zero `alpha_bits` makes extra channel 0, if there is one, an alpha channel. Without
 * `original_profile` colours are converted to XYB, which suits lossy coding and rules out lossless.
 * `have_preview` and `alpha_associated` are ignored; VornEncoderSetExtraChannelInfo declares
 * premultiplied alpha.
 *
 * Errors: MISUSE for an invalid size, depth, channel count, orientation or tick; if the chosen
 * level cannot hold the image; after the headers; for a change to size, depths, channels,
 * `have_animation` or `original_profile` while a frame is queued; or, once a colour is set, for
 * channels that no longer agree with it (see VornEncoderSetICCProfile). Other values that the
 * format cannot hold, such as a negative intensity target, fail the headers.
 */
VORN_EXPORT VornEncoderStatus VornEncoderSetBasicInfo(VornEncoder* enc, const VornBasicInfo* info);

/** Fills in the defaults: the given type, 8 bits, and zero for all else. */
VORN_EXPORT void VornEncoderInitExtraChannelInfo(VornExtraChannelType type,
                                                 VornExtraChannelInfo* info);

/**
 * Describes one of the extra channels that the basic info counts, and clears its name. A channel
 * with a `dim_shift` is still given at full size, and its frames need a
 * VORN_OPTION_EXTRA_CHANNEL_RESAMPLING_FACTOR of at least 1 << dim_shift, so none is lossless.
 *
 * Errors: MISUSE for an invalid index or depth; after the headers; for a change to type, depth or
 * `dim_shift` while a frame is queued; for a change that leaves a CMYK profile without a black
 * channel; or if the chosen level cannot hold the image, in which case the description is kept.
 * Other values that the format cannot hold fail the headers.
 */
VORN_EXPORT VornEncoderStatus VornEncoderSetExtraChannelInfo(VornEncoder* enc, size_t index,
                                                             const VornExtraChannelInfo* info);

/**
 * Names an extra channel with `size` bytes of UTF-8. The headers can hold 1071; more fails them.
 *
 * Errors: MISUSE for an invalid index.
 */
VORN_EXPORT VornEncoderStatus VornEncoderSetExtraChannelName(VornEncoder* enc, size_t index,
                                                             const char* name, size_t size);

/** Fill in sRGB, or sRGB with a linear transfer function, in colour or in grey. */
VORN_EXPORT void VornColorEncodingSetToSRGB(VornColorEncoding* color, VORN_BOOL is_gray);
VORN_EXPORT void VornColorEncodingSetToLinearSRGB(VornColorEncoding* color, VORN_BOOL is_gray);

/**
 * Says what the samples mean. Call this or VornEncoderSetICCProfile once, after the basic info.
 * With neither, integer samples count as sRGB and floats as linear sRGB, but no colour is set:
 * VornEncoderSetExtraChannelBuffer still needs one of the two to have been called. A chunked frame,
 * whose source serves its extra channels, needs neither.
 *
 * Errors: INTERNAL for an invalid description; MISUSE before the basic info, once a colour is set,
 * after the headers, or if grey does not agree with `color_channels`.
 */
VORN_EXPORT VornEncoderStatus VornEncoderSetColorEncoding(VornEncoder* enc,
                                                          const VornColorEncoding* color);

/**
 * Says what the samples mean by an ICC profile. With `original_profile` it is stored exactly;
 * otherwise an equivalent short description may take its place.
 *
 * The profile must agree with the channels as they are described when it is given: a grey profile
 * with `color_channels` 1, any other with 3. A CMYK profile also needs an extra channel of type
 * VORN_CHANNEL_BLACK for the key ink: describe it with VornEncoderSetExtraChannelInfo first.
 *
 * Errors: INVALID_INPUT if it is empty, cannot be parsed or does not agree with the channels;
 * MISUSE before the basic info, once a colour is set, or after the headers.
 */
VORN_EXPORT VornEncoderStatus VornEncoderSetICCProfile(VornEncoder* enc, const uint8_t* icc,
                                                       size_t size);

/**
 * Chooses how decoders enlarge frames resampled by `factor` (1, 2, 4 or 8): `mode` -1 is the
 * default smooth kernel, 0 nearest neighbour and 1 pixel dots. Call it before the headers.
 *
 * Errors: MISUSE for another factor or a mode below -1; UNSUPPORTED for a mode above 1.
 */
VORN_EXPORT VornEncoderStatus VornEncoderSetUpsamplingMode(VornEncoder* enc, int64_t factor,
                                                           int64_t mode);

/**
 * Creates frame settings: a copy of `source`, or the defaults (distance 1, effort 7) for NULL. They
 * live until the encoder is reset or destroyed. Each frame takes a copy when it is added, so they
 * can be changed and used again.
 *
 * @return NULL if memory runs out.
 */
VORN_EXPORT VornEncoderFrameSettings* VornEncoderFrameSettingsCreate(
    VornEncoder* enc, const VornEncoderFrameSettings* source);

/**
 * Makes frames lossless, whatever their distances: they decode to exactly the samples given. So
 * lossless settings refuse the option values that would have the decoder filter, enlarge or add
 * grain to a frame, marked "not lossless" in encode_options.h: whichever of the two comes second,
 * the value or lossless, fails and changes nothing. Two options still drop what they name, as
 * asked: VORN_OPTION_LOSSY_PALETTE and VORN_OPTION_KEEP_INVISIBLE_COLOR 0, except that effort 1
 * codes plain frames in one fixed way.
 *
 * Errors: MISUSE if the basic info is set without `original_profile`, or if the settings hold a
 * value that is not lossless.
 */
VORN_EXPORT VornEncoderStatus VornEncoderSetFrameLossless(VornEncoderFrameSettings* settings,
                                                          VORN_BOOL lossless);

/**
 * Sets the perceptual error to aim for, from 0 to 25. At 1 it is barely visible; 0.5 to 3 is the
 * usual range. Positive values below 0.01 count as 0.01. 0 is the finest, but not lossless: see
 * VornEncoderSetFrameLossless.
 *
 * Errors: MISUSE outside the range.
 */
VORN_EXPORT VornEncoderStatus VornEncoderSetFrameDistance(VornEncoderFrameSettings* settings,
                                                          float distance);

/**
 * The same for one extra channel. The default, 0, is lossless; -1 follows the frame's distance.
 *
 * Errors: MISUSE for an invalid index or distance.
 */
VORN_EXPORT VornEncoderStatus VornEncoderSetExtraChannelDistance(VornEncoderFrameSettings* settings,
                                                                 size_t index, float distance);

/** @return the distance for a JPEG-like quality: 0 for 100, 1 for 90, 6.4 for 30, 25 for 0. */
VORN_EXPORT float VornEncoderDistanceFromQuality(float quality);

/**
 * Set one of the integer options, or one of the float options, of encode_options.h.
 *
 * Errors: UNSUPPORTED for an unknown option or one of the other kind; for a value out of range,
 * MISUSE unless the option says otherwise.
 */
VORN_EXPORT VornEncoderStatus VornEncoderFrameSettingsSetOption(VornEncoderFrameSettings* settings,
                                                                VornOptionId option, int64_t value);
VORN_EXPORT VornEncoderStatus VornEncoderFrameSettingsSetFloatOption(
    VornEncoderFrameSettings* settings, VornOptionId option, float value);

/** Fill in the defaults: a full-size frame without duration, which replaces the canvas. */
VORN_EXPORT void VornEncoderInitFrameHeader(VornFrameHeader* header);
VORN_EXPORT void VornEncoderInitBlendInfo(VornBlendInfo* blend_info);

/**
 * Sets duration, crop and blending, and clears the frame's name. `is_last` is ignored: closing the
 * frames decides. Slots 0 to 2 are the application's. Slot 3 is the encoder's own: a frame that
 * saves to it, or is blended onto it once patches have filled it, is refused when it is written.
 *
 * An image whose frames are cropped or blended needs `original_profile` if its ICC profile has no
 * short description, or if it is grey with a white point other than D65. Otherwise Vorn's decoder
 * can only deliver its layers one by one.
 *
 * Errors: MISUSE for an invalid blend mode, source or alpha channel.
 */
VORN_EXPORT VornEncoderStatus VornEncoderSetFrameHeader(VornEncoderFrameSettings* settings,
                                                        const VornFrameHeader* header);

/**
 * Sets how one extra channel of a blended or cropped frame is blended. Until this is first called
 * all blend like the colour; after it, those not given replace the canvas.
 *
 * Errors: MISUSE for an invalid index, blend mode, source or alpha channel.
 */
VORN_EXPORT VornEncoderStatus VornEncoderSetExtraChannelBlendInfo(
    VornEncoderFrameSettings* settings, size_t index, const VornBlendInfo* blend_info);

/**
 * Names the frame with NUL-terminated UTF-8; NULL for no name. Call it after
 * VornEncoderSetFrameHeader.
 *
 * Errors: MISUSE above 1071 bytes.
 */
VORN_EXPORT VornEncoderStatus VornEncoderSetFrameName(VornEncoderFrameSettings* settings,
                                                      const char* name);

/**
 * Says whether integer input spans its sample type (the default) or only the image's bit depth, as
 * 0 to 1023 does for 10 bits. The latter needs 8-bit samples for up to 8 bits and 16-bit samples
 * for 9 to 16, or the frame fails when it is written. Interleaved alpha spans what the colour does.
 *
 * @return VORN_ENC_ERROR, without storing a reason, for a type other than
 *     VORN_BIT_DEPTH_FROM_PIXEL_FORMAT and VORN_BIT_DEPTH_FROM_CODESTREAM.
 */
VORN_EXPORT VornEncoderStatus VornEncoderSetFrameBitDepth(VornEncoderFrameSettings* settings,
                                                          const VornBitDepth* bit_depth);

/**
 * Adds the statistics of frames queued from now on to `stats`, which must stay alive until they are
 * written. NULL changes nothing.
 */
VORN_EXPORT void VornEncoderCollectStats(VornEncoderFrameSettings* settings,
                                         VornEncoderStats* stats);

/** Shows the working images of frames queued from now on to `callback`; NULL stops that. */
VORN_EXPORT void VornEncoderSetDebugImageCallback(VornEncoderFrameSettings* settings,
                                                  VornDebugImageCallback callback, void* opaque);

/**
 * Queues a frame. It has the image's size, or its crop's; with VORN_OPTION_INPUT_PRE_DOWNSAMPLED,
 * that divided by the resampling factor and rounded up. Interleaved alpha fills the first alpha
 * channel; every other extra channel needs VornEncoderSetExtraChannelBuffer.
 *
 * Errors: MISUSE before the basic info; after the frames are closed; for an invalid format, one
 * that does not fit the image, or too small a buffer; for lossless settings without
 * `original_profile`. INTERNAL for an empty frame, or if memory or encoding fails.
 */
VORN_EXPORT VornEncoderStatus VornEncoderAddImageFrame(const VornEncoderFrameSettings* settings,
                                                       const VornPixelFormat* format,
                                                       const void* buffer, size_t size);

/**
 * Gives the frame that was just added the samples of one extra channel. The format's channel count
 * is taken as 1.
 *
 * Errors: MISUSE for an invalid index or format or too small a buffer; if no colour was set, by
 * VornEncoderSetColorEncoding, VornEncoderSetICCProfile or a JPEG frame; if the frames are closed;
 * or if the last input is not a frame that is waiting for channels.
 */
VORN_EXPORT VornEncoderStatus VornEncoderSetExtraChannelBuffer(
    const VornEncoderFrameSettings* settings, const VornPixelFormat* format, const void* buffer,
    size_t size, uint32_t index);

/**
 * Adds a frame, with all its extra channels, from a source that is only used during this call. With
 * an output processor the frame is encoded at once, region by region where the settings allow;
 * without one it is copied whole and queued. `is_last_frame` closes frames and boxes.
 *
 * Errors: those of VornEncoderAddImageFrame and VornEncoderFlushInput; MISUSE or INTERNAL if the
 * source returns no region.
 */
VORN_EXPORT VornEncoderStatus VornEncoderAddChunkedFrame(const VornEncoderFrameSettings* settings,
                                                         VORN_BOOL is_last_frame,
                                                         VornChunkedFrameInputSource source);

/**
 * Queues a JPEG file for recompression without loss. It supplies the basic info and the colour
 * where they are not set, and the orientation if its Exif data has one. Its Exif and XMP
 * data become boxes. After VornEncoderStoreJPEGMetadata, a file that is accepted can be restored
 * byte for byte.
 *
 * Errors: INVALID_INPUT for a damaged file, or one that is not 8-bit, Huffman-coded, and grey,
 * YCbCr or RGB; JPEG_DATA if it could not be restored; INTERNAL if its size is not the frame's or
 * memory runs out; MISUSE after the frames are closed, without `original_profile`, and, when
 * storing reconstruction data, if it is not the first frame or its metadata cannot be kept.
 */
VORN_EXPORT VornEncoderStatus VornEncoderAddJPEGFrame(const VornEncoderFrameSettings* settings,
                                                      const uint8_t* data, size_t size);

/**
 * Queues a metadata box, such as "Exif" (a 4-byte offset, then TIFF data), "xml " or "jumb". With
 * `compress` it is stored Brotli-compressed inside a "brob" box.
 *
 * Errors: MISUSE without VornEncoderUseBoxes, after the boxes are closed, or for compressing
 * "jbrd", "brob" or a type that starts with "jxl"; INTERNAL if memory runs out.
 */
VORN_EXPORT VornEncoderStatus VornEncoderAddBox(VornEncoder* enc, const VornBoxType type,
                                                const uint8_t* contents, size_t size,
                                                VORN_BOOL compress);

/**
 * Declare that no more frames, no more boxes, or neither will follow. Close the frames after the
 * last one is added, with its extra-channel buffers, and before output is asked for: a frame is
 * marked as the last only if the frames are closed when VornEncoderProcessOutput or
 * VornEncoderFlushInput writes it. Without a last frame the file is incomplete, and those functions
 * then fail.
 */
VORN_EXPORT void VornEncoderCloseFrames(VornEncoder* enc);
VORN_EXPORT void VornEncoderCloseBoxes(VornEncoder* enc);
VORN_EXPORT void VornEncoderCloseInput(VornEncoder* enc);

/**
 * Encodes the queued input into the `*avail_out` bytes at `*next_out`, and advances both. Room of
 * any size will do, and bytes beyond those delivered may be overwritten.
 *
 * @return VORN_ENC_SUCCESS when all queued input is delivered; VORN_ENC_NEEDS_OUTPUT if more room
 *     is needed; VORN_ENC_ERROR, after which the output is worthless until VornEncoderReset.
 *
 * Errors: MISUSE with an output processor, for a frame that lacks an extra channel or misuses slot
 * 3, without basic info, or if the chosen level cannot hold the image; MISUSE too once the frames
 * are closed, if no frame was added or the last one went out before they were closed, since the
 * file would have no last frame; INTERNAL if the headers or the encoding fail.
 */
VORN_EXPORT VornEncoderStatus VornEncoderProcessOutput(VornEncoder* enc, uint8_t** next_out,
                                                       size_t* avail_out);

/**
 * Sends the output to `processor`, in place of VornEncoderProcessOutput. Its `opaque` must stay
 * valid while the encoder works.
 *
 * Errors: MISUSE once VornEncoderProcessOutput was called, or if a callback other than `seek` is
 * NULL.
 */
VORN_EXPORT VornEncoderStatus VornEncoderSetOutputProcessor(VornEncoder* enc,
                                                            VornEncoderOutputProcessor processor);

/**
 * Encodes all queued input into the output processor.
 *
 * Errors: MISUSE without an output processor, and as for VornEncoderProcessOutput; INTERNAL if
 * encoding fails or the processor gives no room.
 */
VORN_EXPORT VornEncoderStatus VornEncoderFlushInput(VornEncoder* enc);

#ifdef __cplusplus
}
#endif

#endif /* VORN_ENCODE_H_ */
