/**
 * @file cms_interface.h
 * The callbacks through which the codec uses a colour-management system (CMS). Most applications
 * pass on the ready-made one of <vorn/cms.h>; fill a VornCmsInterface yourself to use another.
 *
 * The codec converts pixels like this, and so may you:
 *
 * @code
 * void* state = cms->init(cms->init_data, num_threads, width, &from, &to, 255.0f);
 * if (state == NULL) return 0;
 *
 * // For each row, on any of the threads:
 * float* in = cms->source_buffer(state, thread);
 * float* out = cms->destination_buffer(state, thread);
 * // ... fill `in` with width * from.num_channels samples ...
 * ok = cms->run(state, thread, in, out, width);
 *
 * cms->destroy(state);
 * @endcode
 *
 * Samples are interleaved floats, nominally in [0, 1]. In CMYK, 0 is full ink and 1 is no ink.
 */

#ifndef VORN_CMS_INTERFACE_H_
#define VORN_CMS_INTERFACE_H_

#include <stddef.h>
#include <stdint.h>
#include <vorn/color_encoding.h>
#include <vorn/types.h>

#ifdef __cplusplus
extern "C" {
#endif

/** One side of a conversion. A CMS may work from either of its two descriptions. */
typedef struct VornColorProfile {
  /** The ICC profile. The codec keeps these bytes valid until it has called `destroy`. */
  const uint8_t* icc_data;
  size_t icc_size;
  /** The same space as fields. What fields cannot express is marked as unknown. */
  VornColorEncoding color_encoding;
  /** Samples per pixel: 1 for grey, 3 for RGB, 4 for CMYK. Only an input can be CMYK. */
  size_t num_channels;
} VornColorProfile;

/**
 * Describes an ICC profile. May be called from several threads at once. The bytes can come from an
 * untrusted file, and are valid during the call only.
 *
 * @param opaque VornCmsInterface::color_from_icc_data.
 * @param color_encoding receives the description; a curve that no enumerator or gamma matches is
 *     VORN_TRANSFER_FUNCTION_UNKNOWN.
 * @param is_cmyk receives whether the profile is for CMYK; its colour space is then given as RGB.
 * @return VORN_FALSE if the profile cannot be read.
 */
typedef VORN_BOOL (*VornCmsColorFromIccFunc)(void* opaque, const uint8_t* icc_data, size_t icc_size,
                                             VornColorEncoding* color_encoding, VORN_BOOL* is_cmyk);

/**
 * Prepares a conversion.
 *
 * @param init_data VornCmsInterface::init_data.
 * @param num_threads every later `thread` argument is below this.
 * @param pixels_per_thread no run converts more pixels than this.
 * @param input_profile,output_profile the two records are valid during the call only.
 * @param intensity_target the luminance, in nits, of a linear sample of 1. It relates the PQ and
 *     HLG curves to the others.
 * @return the conversion's state, which the caller passes to `destroy` exactly once, or NULL on
 *     failure.
 */
typedef void* (*VornCmsInitFunc)(void* init_data, size_t num_threads, size_t pixels_per_thread,
                                 const VornColorProfile* input_profile,
                                 const VornColorProfile* output_profile, float intensity_target);

/**
 * Returns a thread's own buffer, with room for `pixels_per_thread` pixels of the input
 * (`source_buffer`) or of the output (`destination_buffer`). The state owns it.
 */
typedef float* (*VornCmsBufferFunc)(void* state, size_t thread);

/**
 * Converts `num_pixels` pixels. Calls with different values of `thread` may overlap in time.
 *
 * @param input the thread's source buffer, or the caller's own memory. Either way the call may
 *     overwrite the thread's source buffer.
 * @param output the thread's destination buffer, or the caller's own memory. It may equal `input`
 *     when both profiles have the same number of channels.
 * @return VORN_FALSE on failure, which fails the decoding or encoding.
 */
typedef VORN_BOOL (*VornCmsRunFunc)(void* state, size_t thread, const float* input, float* output,
                                    size_t num_pixels);

/** Frees a state and its buffers, once all its runs have returned. */
typedef void (*VornCmsDestroyFunc)(void* state);

/**
 * A colour-management system. The codec copies this record; whatever the two data pointers refer to
 * stays yours and must outlive the decoder or encoder. No function may be NULL.
 */
typedef struct VornCmsInterface {
  void* color_from_icc_data;
  VornCmsColorFromIccFunc color_from_icc;
  void* init_data;
  VornCmsInitFunc init;
  VornCmsBufferFunc source_buffer;
  VornCmsBufferFunc destination_buffer;
  VornCmsRunFunc run;
  VornCmsDestroyFunc destroy;
} VornCmsInterface;

#ifdef __cplusplus
}
#endif

#endif /* VORN_CMS_INTERFACE_H_ */
