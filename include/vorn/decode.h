/**
 * @file
 * The JPEG XL decoder.
 *
 * The application subscribes to the events that it cares about, gives the decoder bytes, and calls
 * VornDecoderProcessInput until that returns VORN_DEC_SUCCESS or VORN_DEC_ERROR. Every other
 * result either reports an event or asks for something:
 *
 * @code
 * VornDecoder* dec = VornDecoderCreate(NULL);
 * VornDecoderSubscribeEvents(dec, VORN_DEC_BASIC_INFO | VORN_DEC_IMAGE_READY);
 * const VornPixelFormat format = {4, VORN_SAMPLE_UINT8, VORN_ENDIAN_NATIVE, 0};
 *
 * for (;;) {
 *   const VornDecoderStatus status = VornDecoderProcessInput(dec);
 *   if (status == VORN_DEC_NEEDS_INPUT) {
 *     // Bytes that the decoder left over go in front of the new ones.
 *     const size_t kept = VornDecoderReleaseInput(dec);
 *     memmove(input, input + input_size - kept, kept);
 *     input_size = kept + fread(input + kept, 1, sizeof(input) - kept, file);
 *     VornDecoderSetInput(dec, input, input_size);
 *     if (feof(file)) VornDecoderCloseInput(dec);
 *   } else if (status == VORN_DEC_BASIC_INFO) {
 *     VornDecoderGetBasicInfo(dec, &info);
 *   } else if (status == VORN_DEC_NEEDS_IMAGE_BUFFER) {
 *     VornDecoderImageOutBufferSize(dec, &format, &size);
 *     pixels = realloc(pixels, size);
 *     VornDecoderSetImageOutBuffer(dec, &format, pixels, size);
 *   } else if (status == VORN_DEC_IMAGE_READY) {
 *     Show(pixels, info.xsize, info.ysize);  // Once for each frame of an animation.
 *   } else {
 *     break;  // VORN_DEC_SUCCESS or VORN_DEC_ERROR.
 *   }
 * }
 * VornDecoderDestroy(dec);
 * @endcode
 *
 * A file that was made from a JPEG file can give that file back, byte for byte: subscribe to
 * VORN_DEC_JPEG_READY as well, and answer it with VornDecoderSetJPEGBuffer.
 *
 * Every buffer stays the application's. A call that is refused returns VORN_DEC_ERROR and changes
 * nothing. A decoder may be used by one thread at a time; different decoders are independent.
 * Pointer arguments must not be NULL unless their function says so.
 */

#ifndef VORN_DECODE_H_
#define VORN_DECODE_H_

#include <stddef.h>
#include <stdint.h>
#include <vorn/cms_interface.h>
#include <vorn/codestream_header.h>
#include <vorn/color_encoding.h>
#include <vorn/memory_manager.h>
#include <vorn/parallel_runner.h>
#include <vorn/pixel_format.h>
#include <vorn/types.h>

#ifdef __cplusplus
extern "C" {
#endif

/** A decoder, made by VornDecoderCreate. */
typedef struct VornDecoder VornDecoder;

/**
 * The result of a call. The values from VORN_DEC_BASIC_INFO on are events: single bits, which
 * VornDecoderProcessInput returns in file order if they were subscribed to.
 */
typedef enum VornDecoderStatus VORN_ENUM_BASE {
  /** Done. From VornDecoderProcessInput: everything that was subscribed to has been delivered. */
  VORN_DEC_SUCCESS = 0,
  /** The call was refused, the file is damaged or cut short, or memory ran out. */
  VORN_DEC_ERROR = 1,
  /** Release the input and set more. From a getter: the decoder has not read that far yet. */
  VORN_DEC_NEEDS_INPUT = 2,
  /** Call VornDecoderSetPreviewOutBuffer. */
  VORN_DEC_NEEDS_PREVIEW_BUFFER = 3,
  /** Call VornDecoderSetImageOutBuffer, or set a callback, for the frame that comes next. */
  VORN_DEC_NEEDS_IMAGE_BUFFER = 5,
  /** Release the JPEG buffer and set a larger one. The file is then written from its start. */
  VORN_DEC_JPEG_BUFFER_FULL = 6,
  /** Release the box buffer and set another one. The content continues where it stopped. */
  VORN_DEC_BOX_BUFFER_FULL = 7,

  /** The basic information and the extra channels' descriptions can be read. Once per file. */
  VORN_DEC_BASIC_INFO = 0x40,
  /** The colour profiles can be read, and an output profile can be chosen. Once per file. */
  VORN_DEC_COLOR_ENCODING = 0x100,
  /** The preview is complete in its buffer. At most once per file. */
  VORN_DEC_PREVIEW_READY = 0x200,
  /** A frame begins, and its header can be read. */
  VORN_DEC_FRAME = 0x400,
  /** A frame is complete in its buffers or callbacks, or the JPEG file is in the JPEG buffer. */
  VORN_DEC_IMAGE_READY = 0x1000,
  /**
   * The file can give back the JPEG file that it was made from. At most once per file. Subscribe to
   * a frame event or VORN_DEC_BOX too, or the decoder stops before it gets this far.
   */
  VORN_DEC_JPEG_READY = 0x2000,
  /** A box begins: its type and size can be read, and a box buffer can be set. */
  VORN_DEC_BOX = 0x4000,
  /** Enough of the frame has been decoded for VornDecoderFlushImage to show a better picture. */
  VORN_DEC_PROGRESS_STEP = 0x8000,
  /**
   * The box's content is complete in the box buffer; repeated until that is released. A box that
   * runs to the end of the file counts as complete at the end of every input. Needs VORN_DEC_BOX.
   */
  VORN_DEC_BOX_COMPLETE = 0x10000
} VornDecoderStatus;

/** What the first bytes of a file are. */
typedef enum VornSignature VORN_ENUM_BASE {
  /** Too few to tell; 12 bytes are always enough. */
  VORN_SIGNATURE_SHORT = 0,
  VORN_SIGNATURE_INVALID = 1,
  VORN_SIGNATURE_BARE_CODESTREAM = 2,
  VORN_SIGNATURE_CONTAINER = 3
} VornSignature;

/** Where in a frame VORN_DEC_PROGRESS_STEP is returned. Each level includes those before it. */
typedef enum VornProgressiveDetail VORN_ENUM_BASE {
  /** Nowhere. This cannot be set: do not subscribe to the event instead. */
  VORN_DETAIL_NONE = 0,
  /** When the image at 1:8 is complete. */
  VORN_DETAIL_LF = 1,
  /** After each pass that completes a resolution. */
  VORN_DETAIL_LAST_PASSES = 2,
  /** After every pass. */
  VORN_DETAIL_EVERY_PASS = 3
} VornProgressiveDetail;

/** Which of an image's two colour profiles is meant. */
typedef enum VornColorProfileKind VORN_ENUM_BASE {
  /** That of the image that was encoded. */
  VORN_PROFILE_FOR_ORIGINAL = 0,
  /** That of the decoded pixels. It is the same if VornBasicInfo::original_profile is set. */
  VORN_PROFILE_FOR_PIXELS = 1
} VornColorProfileKind;

/**
 * Receives `num_pixels` finished pixels of row `y`, from column `x` on: at most 1024, and valid
 * only during the call. Runs come in any order and, with a parallel runner, from several threads at
 * once.
 */
typedef void (*VornImageOutCallback)(void* opaque, size_t x, size_t y, size_t num_pixels,
                                     const void* pixels);

/**
 * Prepares for a frame's pixels, which will come from `num_threads` threads in runs of at most
 * `num_pixels_per_call`.
 *
 * @return what the run and destroy callbacks are to be given, or NULL to fail the frame.
 */
typedef void* (*VornImageOutInitCallback)(void* init_opaque, size_t num_threads,
                                          size_t num_pixels_per_call);

/** As VornImageOutCallback. Calls that overlap in time have different thread ids. */
typedef void (*VornImageOutRunCallback)(void* run_opaque, size_t thread_id, size_t x, size_t y,
                                        size_t num_pixels, const void* pixels);

/**
 * Called once for each successful init: after the frame, or at the latest when the decoder is
 * rewound, reset or destroyed.
 */
typedef void (*VornImageOutDestroyCallback)(void* run_opaque);

/** @return the library's version: major * 1000000 + minor * 1000 + patch. */
VORN_EXPORT uint32_t VornDecoderVersion(void);

/** Tells from its first bytes whether a file is JPEG XL. `data` may be NULL if `size` is 0. */
VORN_EXPORT VornSignature VornSignatureCheck(const uint8_t* data, size_t size);

/** @name Lifetime
 * @{ */

/**
 * Makes a decoder. The memory manager is copied; NULL means malloc and free.
 *
 * @return NULL if memory ran out, or if the manager has only one of its two functions.
 */
VORN_EXPORT VornDecoder* VornDecoderCreate(const VornMemoryManager* memory_manager);

/** Frees a decoder, at any point of its work. NULL is ignored. */
VORN_EXPORT void VornDecoderDestroy(VornDecoder* dec);

/**
 * Readies the decoder for another file. Only the memory manager and the progressive detail are
 * kept.
 */
VORN_EXPORT void VornDecoderReset(VornDecoder* dec);

/**
 * Readies the decoder to read the same file again from its first byte. The input, all output
 * buffers and callbacks, the output colour profile and the colour management are forgotten. The
 * settings, the runner and the subscription are kept and may be changed. So is what was learned
 * about the frames, which makes VornDecoderSkipFrames faster.
 */
VORN_EXPORT void VornDecoderRewind(VornDecoder* dec);

/** @} */

/** @name Settings
 * Unless it says otherwise, each is refused from the first VornDecoderProcessInput on, until the
 * decoder is rewound or reset.
 * @{ */

/**
 * Chooses the events that VornDecoderProcessInput returns; by default none. The decoder skips all
 * work that these do not need.
 *
 * @param events event values of VornDecoderStatus, or-ed together.
 * @return VORN_DEC_ERROR also if one of the six lowest bits is set.
 */
VORN_EXPORT VornDecoderStatus VornDecoderSubscribeEvents(VornDecoder* dec, int events);

/**
 * Lets the decoder work on the application's threads. `runner_opaque` must stay valid while the
 * decoder uses it. With a NULL runner, the default, all work is done on the calling thread. The
 * pixels are the same either way.
 */
VORN_EXPORT VornDecoderStatus VornDecoderSetParallelRunner(VornDecoder* dec,
                                                           VornParallelRunner runner,
                                                           void* runner_opaque);

/**
 * Delivers pixels as stored instead of upright, and leaves VornBasicInfo::orientation for the
 * application to apply. Off by default.
 */
VORN_EXPORT VornDecoderStatus VornDecoderSetKeepOrientation(VornDecoder* dec, VORN_BOOL keep);

/** Divides colour by alpha if the image stores it multiplied. Off by default. */
VORN_EXPORT VornDecoderStatus VornDecoderSetUnpremultiplyAlpha(VornDecoder* dec,
                                                               VORN_BOOL unpremultiply);

/** Mixes spot-colour channels into the colour channels. On by default. */
VORN_EXPORT VornDecoderStatus VornDecoderSetRenderSpotcolors(VornDecoder* dec, VORN_BOOL render);

/**
 * On, the default: layers are blended, and every frame delivered is a whole picture. Off: every
 * layer is delivered unblended at its own size, as VornFrameHeader::layer describes it.
 */
VORN_EXPORT VornDecoderStatus VornDecoderSetCoalescing(VornDecoder* dec, VORN_BOOL coalescing);

/**
 * Chooses where VORN_DEC_PROGRESS_STEP is returned; by default VORN_DETAIL_LF. Allowed at any time,
 * and used from the next frame on. Only lossy frames of images without extra channels have steps.
 *
 * @return VORN_DEC_ERROR for VORN_DETAIL_NONE and for unknown values.
 */
VORN_EXPORT VornDecoderStatus VornDecoderSetProgressiveDetail(VornDecoder* dec,
                                                              VornProgressiveDetail detail);

/**
 * Tone-maps HDR images to a display whose peak is `nits`; 0, the default, leaves them as they are.
 * Allowed at any time, but it changes the pixels only if set before VORN_DEC_COLOR_ENCODING.
 *
 * @return VORN_DEC_ERROR for a negative value.
 */
VORN_EXPORT VornDecoderStatus VornDecoderSetDesiredIntensityTarget(VornDecoder* dec, float nits);

/** @} */

/** @name Input
 * @{ */

/**
 * Gives the decoder its next bytes. They are not copied: keep them valid until
 * VornDecoderReleaseInput, or until the decoder is rewound, reset or destroyed.
 *
 * @return VORN_DEC_ERROR if input is already set or has been closed.
 */
VORN_EXPORT VornDecoderStatus VornDecoderSetInput(VornDecoder* dec, const uint8_t* data,
                                                  size_t size);

/**
 * Takes the input back. Allowed at any time.
 *
 * @return how many bytes at its end were not consumed. The next input must begin with them. After
 * VORN_DEC_NEEDS_INPUT they are fewer than 20.
 */
VORN_EXPORT size_t VornDecoderReleaseInput(VornDecoder* dec);

/**
 * Says that the current input is the last. From now on a file that is cut short gives
 * VORN_DEC_ERROR instead of VORN_DEC_NEEDS_INPUT. With VORN_DEC_BOX subscribed to, only this tells
 * the decoder that no further box follows.
 */
VORN_EXPORT void VornDecoderCloseInput(VornDecoder* dec);

/**
 * @return a guess at how many more bytes are needed for VORN_DEC_BASIC_INFO, or 0 once the basic
 * information has been read.
 */
VORN_EXPORT size_t VornDecoderSizeHintBasicInfo(const VornDecoder* dec);

/**
 * Decodes until there is something to report or to ask for.
 *
 * @return any VornDecoderStatus. After VORN_DEC_ERROR every further call gives the same, until the
 * decoder is rewound or reset.
 */
VORN_EXPORT VornDecoderStatus VornDecoderProcessInput(VornDecoder* dec);

/** @} */

/** @name The image
 * These return VORN_DEC_NEEDS_INPUT until the point of VORN_DEC_BASIC_INFO.
 * @{ */

/** Describes the image. `info` may be NULL, to ask only whether that is possible yet. */
VORN_EXPORT VornDecoderStatus VornDecoderGetBasicInfo(const VornDecoder* dec, VornBasicInfo* info);

/**
 * Describes an extra channel.
 *
 * @return VORN_DEC_ERROR unless `index` is below VornBasicInfo::num_extra_channels.
 */
VORN_EXPORT VornDecoderStatus VornDecoderGetExtraChannelInfo(const VornDecoder* dec, size_t index,
                                                             VornExtraChannelInfo* info);

/**
 * Copies an extra channel's name, with a terminating zero.
 *
 * @return VORN_DEC_ERROR if there is no such channel, or unless `size` is larger than
 * VornExtraChannelInfo::name_length.
 */
VORN_EXPORT VornDecoderStatus VornDecoderGetExtraChannelName(const VornDecoder* dec, size_t index,
                                                             char* name, size_t size);

/** @} */

/** @name Colour
 * The three getters return VORN_DEC_NEEDS_INPUT until the point of VORN_DEC_COLOR_ENCODING.
 * @{ */

/**
 * Describes a colour profile by its fields. `encoding` may be NULL, to ask only whether that is
 * possible.
 *
 * @return VORN_DEC_ERROR if the profile exists only in ICC form.
 */
VORN_EXPORT VornDecoderStatus VornDecoderGetColorAsEncodedProfile(const VornDecoder* dec,
                                                                  VornColorProfileKind kind,
                                                                  VornColorEncoding* encoding);

/**
 * Gives the size of a profile's ICC form, which is generated if the file has only the fields.
 * `size` may be NULL.
 *
 * @return VORN_DEC_ERROR for an ICC profile of an image whose colour space is XYB or unknown.
 */
VORN_EXPORT VornDecoderStatus VornDecoderGetICCProfileSize(const VornDecoder* dec,
                                                           VornColorProfileKind kind, size_t* size);

/**
 * Copies a profile's ICC form.
 *
 * @return VORN_DEC_ERROR if VornDecoderGetICCProfileSize fails or gives more than `size`.
 */
VORN_EXPORT VornDecoderStatus VornDecoderGetColorAsICCProfile(const VornDecoder* dec,
                                                              VornColorProfileKind kind,
                                                              uint8_t* icc_profile, size_t size);

/**
 * Gives the decoder colour management, such as *VornGetDefaultCms(), which it needs to convert to
 * ICC profiles. By default it has none. Allowed at any time; a rewind or reset drops it.
 *
 * @return VORN_DEC_SUCCESS.
 */
VORN_EXPORT VornDecoderStatus VornDecoderSetCms(VornDecoder* dec, VornCmsInterface cms);

/**
 * Asks for the pixels in another colour space, given either as `encoding` or as an ICC profile;
 * the other pointer is NULL. Both are copied. Allowed only between VORN_DEC_COLOR_ENCODING and the
 * next VornDecoderProcessInput. Images with VornBasicInfo::original_profile set are not converted:
 * VORN_PROFILE_FOR_PIXELS tells what will be delivered.
 *
 * @return VORN_DEC_ERROR at any other time, for an ICC profile without VornDecoderSetCms, for a
 * profile that is invalid or cannot be converted to, and for colour when a grey buffer is set.
 */
VORN_EXPORT VornDecoderStatus VornDecoderSetOutputColorProfile(VornDecoder* dec,
                                                               const VornColorEncoding* encoding,
                                                               const uint8_t* icc_profile,
                                                               size_t icc_size);

/** VornDecoderSetOutputColorProfile without an ICC profile. */
VORN_EXPORT VornDecoderStatus
VornDecoderSetPreferredColorProfile(VornDecoder* dec, const VornColorEncoding* encoding);

/** @} */

/** @name Frames
 * The three getters return VORN_DEC_ERROR except from VORN_DEC_FRAME until that frame's end.
 * @{ */

/** Describes the current frame. */
VORN_EXPORT VornDecoderStatus VornDecoderGetFrameHeader(const VornDecoder* dec,
                                                        VornFrameHeader* header);

/**
 * Copies the current frame's name, with a terminating zero.
 *
 * @return VORN_DEC_ERROR also unless `size` is larger than VornFrameHeader::name_length.
 */
VORN_EXPORT VornDecoderStatus VornDecoderGetFrameName(const VornDecoder* dec, char* name,
                                                      size_t size);

/**
 * Tells how an extra channel of the current frame is blended.
 *
 * @return VORN_DEC_ERROR also unless `index` is below VornBasicInfo::num_extra_channels.
 */
VORN_EXPORT VornDecoderStatus VornDecoderGetExtraChannelBlendInfo(const VornDecoder* dec,
                                                                  size_t index,
                                                                  VornBlendInfo* blend_info);

/**
 * Passes over the next `count` frames that have not begun yet, without events. Allowed at any time;
 * counts add up. Frames on which later ones may depend are still decoded; after a rewind, only
 * those on which they do depend. Such a frame uses up an output that is already set.
 */
VORN_EXPORT void VornDecoderSkipFrames(VornDecoder* dec, size_t count);

/**
 * Abandons the current frame or preview, and forgets its output buffers and callbacks. Later frames
 * that build on it will not look as intended. An output that was set ahead of VORN_DEC_FRAME stays
 * in use if what is abandoned is only a layer or a reference for that frame.
 *
 * @return VORN_DEC_ERROR unless the decoder has asked for the frame's buffer or begun its pixels.
 */
VORN_EXPORT VornDecoderStatus VornDecoderSkipCurrentFrame(VornDecoder* dec);

/**
 * Draws the current frame into its output as well as the input so far allows, typically after
 * VORN_DEC_PROGRESS_STEP or VORN_DEC_NEEDS_INPUT. Decoding can go on afterwards.
 *
 * @return VORN_DEC_ERROR if there is no output, if too little of the frame has been decoded, or if
 * the frame needs blending. This does not harm further decoding.
 */
VORN_EXPORT VornDecoderStatus VornDecoderFlushImage(VornDecoder* dec);

/** @return 8, 4, 2 or 1: the last VORN_DEC_PROGRESS_STEP had the detail of 1:8, 1:4, 1:2 or 1:1. */
VORN_EXPORT size_t VornDecoderGetIntendedDownsamplingRatio(const VornDecoder* dec);

/** @} */

/** @name Pixel output
 * An output serves one frame. Keep it valid until that frame's VORN_DEC_IMAGE_READY or
 * VORN_DEC_PREVIEW_READY, or until the frame is abandoned; then set one for the next frame. Once
 * pixels are being written, it cannot be exchanged for another.
 *
 * A format is refused if it is not a valid VornPixelFormat, if the buffer's size would not fit a
 * size_t, or, with coalescing off, while there is no current frame. Buffers need 3 or 4 channels,
 * unless the image is known to be grey. Alpha that the image lacks is delivered as opaque. Buffers
 * are checked again when their frame begins: one that is too small for it fails the decoding.
 *
 * Every VORN_SAMPLE_UINT8 output, buffer or callback, of the preview, the frames and their extra
 * channels, is ordered-dithered, alpha included: before rounding, each sample moves by less than
 * half a step, by an amount that repeats every 8 pixels across and down. So an image with more bits
 * than the output shows no bands, while a sample that the output holds exactly, such as one of an
 * 8-bit lossless image, stays exact. VORN_SAMPLE_UINT16 and VORN_SAMPLE_FLOAT16 samples are rounded
 * to nearest without dither, at any depth.
 * @{ */

/**
 * Gives the size of the buffer that the preview needs.
 *
 * @return VORN_DEC_NEEDS_INPUT before the basic information; VORN_DEC_ERROR for a refused format,
 * and if there is no preview.
 */
VORN_EXPORT VornDecoderStatus VornDecoderPreviewOutBufferSize(const VornDecoder* dec,
                                                              const VornPixelFormat* format,
                                                              size_t* size);

/**
 * Sets the buffer for the preview.
 *
 * @return VORN_DEC_ERROR before the basic information, if there is no preview or
 * VORN_DEC_PREVIEW_READY was not subscribed to, for a refused format and for too small a buffer.
 */
VORN_EXPORT VornDecoderStatus VornDecoderSetPreviewOutBuffer(VornDecoder* dec,
                                                             const VornPixelFormat* format,
                                                             void* buffer, size_t size);

/**
 * Gives the size of the buffer that the current frame needs.
 *
 * @return VORN_DEC_NEEDS_INPUT before the basic information; VORN_DEC_ERROR for a refused format.
 */
VORN_EXPORT VornDecoderStatus VornDecoderImageOutBufferSize(const VornDecoder* dec,
                                                            const VornPixelFormat* format,
                                                            size_t* size);

/**
 * Sets the buffer for the current or next frame.
 *
 * @return VORN_DEC_ERROR before the basic information, if VORN_DEC_IMAGE_READY was not subscribed
 * to, if a callback is set for the frame, for a refused format and for too small a buffer.
 */
VORN_EXPORT VornDecoderStatus VornDecoderSetImageOutBuffer(VornDecoder* dec,
                                                           const VornPixelFormat* format,
                                                           void* buffer, size_t size);

/**
 * Has the current or next frame delivered to a callback, so that no buffer of its size is needed.
 *
 * @return VORN_DEC_NEEDS_INPUT before the basic information; VORN_DEC_ERROR if a buffer is set for
 * the frame, for a NULL callback and for a refused format.
 */
VORN_EXPORT VornDecoderStatus VornDecoderSetImageOutCallback(VornDecoder* dec,
                                                             const VornPixelFormat* format,
                                                             VornImageOutCallback callback,
                                                             void* opaque);

/** As VornDecoderSetImageOutCallback, for an application that keeps state for each thread. */
VORN_EXPORT VornDecoderStatus VornDecoderSetMultithreadedImageOutCallback(
    VornDecoder* dec, const VornPixelFormat* format, VornImageOutInitCallback init_callback,
    VornImageOutRunCallback run_callback, VornImageOutDestroyCallback destroy_callback,
    void* init_opaque);

/**
 * Gives the size of the buffer that an extra channel of the current frame needs. The format counts
 * as having one channel.
 *
 * @return VORN_DEC_ERROR before the basic information, if VORN_DEC_IMAGE_READY was not subscribed
 * to, if there is no such channel and for a refused format.
 */
VORN_EXPORT VornDecoderStatus VornDecoderExtraChannelBufferSize(const VornDecoder* dec,
                                                                const VornPixelFormat* format,
                                                                size_t* size, uint32_t index);

/**
 * Has an extra channel of the current or next frame delivered too, beside its image output.
 *
 * @return VORN_DEC_ERROR if VornDecoderExtraChannelBufferSize fails or gives more than `size`.
 */
VORN_EXPORT VornDecoderStatus VornDecoderSetExtraChannelBuffer(VornDecoder* dec,
                                                               const VornPixelFormat* format,
                                                               void* buffer, size_t size,
                                                               uint32_t index);

/**
 * Chooses the range of integer samples, for all outputs until the next rewind or reset. If a later
 * buffer's sample type is too narrow for it, VornDecoderProcessInput fails.
 *
 * @return VORN_DEC_ERROR if no output is set, or if the depth is 0 or too large for its format.
 */
VORN_EXPORT VornDecoderStatus VornDecoderSetImageOutBitDepth(VornDecoder* dec,
                                                             const VornBitDepth* bit_depth);

/** @} */

/** @name JPEG reconstruction
 * @{ */

/**
 * Asks for the original JPEG file instead of pixels. Call it on VORN_DEC_JPEG_READY, with
 * VORN_DEC_IMAGE_READY subscribed to, which then announces the finished file. Keep the buffer valid
 * until VornDecoderReleaseJPEGBuffer. A frame that has begun without a JPEG buffer gives pixels,
 * and one that has begun with it cannot.
 *
 * @return VORN_DEC_ERROR if a JPEG buffer is already set, or if a second frame has begun.
 */
VORN_EXPORT VornDecoderStatus VornDecoderSetJPEGBuffer(VornDecoder* dec, uint8_t* data,
                                                       size_t size);

/**
 * Takes the JPEG buffer back.
 *
 * @return how many bytes at its end are unused: all of them until the whole file has been written.
 */
VORN_EXPORT size_t VornDecoderReleaseJPEGBuffer(VornDecoder* dec);

/** @} */

/** @name Boxes
 * The getters and VornDecoderSetBoxBuffer concern the box of the last VORN_DEC_BOX, and return
 * VORN_DEC_ERROR before the first.
 * @{ */

/**
 * Has the content of Brotli-compressed ("brob") boxes delivered decompressed. Off by default.
 * Allowed at any time, and used from the next box on.
 *
 * @return VORN_DEC_SUCCESS.
 */
VORN_EXPORT VornDecoderStatus VornDecoderSetDecompressBoxes(VornDecoder* dec, VORN_BOOL decompress);

/** Gives the box's type; with `decompressed`, for a "brob" box, the type of the box inside. */
VORN_EXPORT VornDecoderStatus VornDecoderGetBoxType(const VornDecoder* dec, VornBoxType type,
                                                    VORN_BOOL decompressed);

/**
 * Gives the box's size in the file, header included; 0 if it runs to the end of the file. `size`
 * may be NULL.
 */
VORN_EXPORT VornDecoderStatus VornDecoderGetBoxSizeRaw(const VornDecoder* dec, uint64_t* size);

/** As VornDecoderGetBoxSizeRaw, without the header. This is the size before decompression. */
VORN_EXPORT VornDecoderStatus VornDecoderGetBoxSizeContents(const VornDecoder* dec, uint64_t* size);

/**
 * Asks for the box's content. Call it straight after VORN_DEC_BOX or VORN_DEC_BOX_BUFFER_FULL, and
 * keep the buffer valid until VornDecoderReleaseBoxBuffer. Later boxes are not written to it.
 *
 * @return VORN_DEC_ERROR also if a box buffer is already set.
 */
VORN_EXPORT VornDecoderStatus VornDecoderSetBoxBuffer(VornDecoder* dec, uint8_t* data, size_t size);

/**
 * Takes the box buffer back.
 *
 * @return how many bytes at its end were not written; 0 if none is set.
 */
VORN_EXPORT size_t VornDecoderReleaseBoxBuffer(VornDecoder* dec);

/** @} */

#ifdef __cplusplus
}
#endif

#endif /* VORN_DECODE_H_ */
