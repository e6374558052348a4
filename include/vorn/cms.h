/**
 * @file cms.h
 * The default colour-management system, in libvorn_cms. Every encoder starts with it. A decoder has
 * none until you give it one, which it needs for output in a colour space given by an ICC profile:
 *
 * @code
 * VornDecoderSetCms(decoder, *VornGetDefaultCms());
 * @endcode
 */

#ifndef VORN_CMS_H_
#define VORN_CMS_H_

#include <vorn/cms_interface.h>
#include <vorn/types.h>

#ifdef __cplusplus
extern "C" {
#endif

/**
 * Returns the default colour-management system: a constant record, never NULL, valid while the
 * library is loaded. May be called at any time and from any thread.
 *
 * It works from the ICC bytes of a VornColorProfile alone. It converts with the relative
 * colorimetric intent and without black-point compensation, whatever the profiles ask for. Samples
 * outside [0, 1] pass through matrices and parametric curves; negative ones mirror the curve.
 * Sampled curves clamp the magnitude to 1, and lookup tables clamp to [0, 1].
 */
VORN_EXPORT const VornCmsInterface* VornGetDefaultCms(void);

#ifdef __cplusplus
}
#endif

#endif /* VORN_CMS_H_ */
