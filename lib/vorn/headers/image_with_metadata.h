// A whole frame in memory with its description: what the decoder keeps in a reference slot, and
// what the encoder makes an auxiliary frame from.

#pragma once

#include <vorn/cms_interface.h>
#include <vorn/memory_manager.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "vorn/base/parallel.h"
#include "vorn/base/plane.h"
#include "vorn/base/status.h"
#include "vorn/headers/color_encoding.h"
#include "vorn/headers/frame_header.h"
#include "vorn/headers/image_metadata.h"

namespace vorn {

struct JpegReconstructionData;

struct ImageWithMetadata {
  // Both must outlive the image. The metadata may be null until planes are set.
  ImageWithMetadata(const VornMemoryManager* manager, const ImageMetadata* image_metadata);
  ImageWithMetadata(ImageWithMetadata&&) noexcept;
  ImageWithMetadata& operator=(ImageWithMetadata&&) noexcept;
  ~ImageWithMetadata();

  // That of the JPEG data, else of the colour planes, else of the first extra channel, else 0.
  size_t xsize() const;
  size_t ysize() const;
  bool IsEmpty() const { return xsize() == 0 || ysize() == 0; }

  // Fails for empty planes, and unless `encoding` is grey exactly when the metadata's is.
  Status SetColorImage(FloatImage planes, const ColorEncoding& encoding);
  Status SetExtraChannels(std::vector<FloatPlane> planes);

  // Fails unless every extra channel has the image's size. Both setters end with it.
  Status CheckSizes() const;

  // The first extra channel of that type, or null.
  const FloatPlane* AlphaPlane() const { return FindPlane(ExtraChannelType::kAlpha); }
  const FloatPlane* BlackPlane() const { return FindPlane(ExtraChannelType::kBlack); }

  // Converts the colour planes in place.
  Status TransformTo(const ColorEncoding& encoding, const VornCmsInterface& cms,
                     RunnerHandle runner);

  const VornMemoryManager* memory_manager;
  const ImageMetadata* metadata;

  // Three planes even for grey.
  FloatImage color;
  // What `color` holds now, which need not be the metadata's encoding.
  ColorEncoding color_encoding;
  // One per ExtraChannelInfo of the metadata.
  std::vector<FloatPlane> extra_channels;

  // A recompressed JPEG file, which has coefficients in place of planes, and how those are laid
  // out.
  std::unique_ptr<JpegReconstructionData> jpeg_data;
  ColorTransform color_transform = ColorTransform::kNone;
  ChromaSubsampling chroma_subsampling;

  // The frame's place on the canvas, and its duration in ticks.
  int32_t x0 = 0;
  int32_t y0 = 0;
  uint32_t duration = 0;

 private:
  const FloatPlane* FindPlane(ExtraChannelType type) const;
};

// Returns `image` itself when it is in `encoding` already, and otherwise `storage`, which then
// holds a converted copy.
ValueOrStatus<const ImageWithMetadata*> ConvertImageToColorEncoding(const ImageWithMetadata& image,
                                                                    const ColorEncoding& encoding,
                                                                    const VornCmsInterface& cms,
                                                                    RunnerHandle runner,
                                                                    ImageWithMetadata* storage);

}  // namespace vorn
