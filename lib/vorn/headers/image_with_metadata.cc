/*
 * Keeps a frame's planes together with the encoding they are in now, and converts them to another
 * one. The setters install planes and then check that all sizes agree; TransformTo converts in
 * place, while ConvertImageToColorEncoding leaves its input alone and works on a copy. Grey
 * checks, the intensity target and the search for a channel go through the metadata pointer, so it
 * must be set before any of these.
 */
#include "vorn/headers/image_with_metadata.h"

#include <optional>
#include <utility>

#include "vorn/base/plane_ops.h"
#include "vorn/headers/cms_transform.h"
#include "vorn/headers/jpeg_reconstruction_data.h"

namespace vorn {

ImageWithMetadata::ImageWithMetadata(const VornMemoryManager* manager,
                                     const ImageMetadata* image_metadata)
    : memory_manager(manager), metadata(image_metadata), color_encoding(SrgbColorEncoding()) {}

// Defined here because the header only declares JpegReconstructionData, and unique_ptr needs the
// complete type to delete it.
ImageWithMetadata::ImageWithMetadata(ImageWithMetadata&&) noexcept = default;
ImageWithMetadata& ImageWithMetadata::operator=(ImageWithMetadata&&) noexcept = default;
ImageWithMetadata::~ImageWithMetadata() = default;

size_t ImageWithMetadata::xsize() const {
  if (jpeg_data) return jpeg_data->width;
  // Without colour planes the first extra channel gives the size, so CheckSizes then compares the
  // others with that one.
  return color.xsize() != 0 || extra_channels.empty() ? color.xsize() : extra_channels[0].xsize();
}

size_t ImageWithMetadata::ysize() const {
  if (jpeg_data) return jpeg_data->height;
  return color.ysize() != 0 || extra_channels.empty() ? color.ysize() : extra_channels[0].ysize();
}

Status ImageWithMetadata::SetColorImage(FloatImage planes, const ColorEncoding& encoding) {
  VORN_REQUIRE(!planes.empty() && metadata->color_encoding.IsGray() == encoding.IsGray());
  color = std::move(planes);
  color_encoding = encoding;
  // The new planes are already in place, so a mismatch with existing extra channels fails but does
  // not bring the old ones back.
  return CheckSizes();
}

Status ImageWithMetadata::SetExtraChannels(std::vector<FloatPlane> planes) {
  for (const FloatPlane& plane : planes) VORN_REQUIRE(!plane.empty());
  extra_channels = std::move(planes);
  return CheckSizes();
}

Status ImageWithMetadata::CheckSizes() const {
  for (const FloatPlane& plane : extra_channels) VORN_REQUIRE(!IsEmpty() && SameSize(plane, *this));
  return Status::Ok();
}

const FloatPlane* ImageWithMetadata::FindPlane(ExtraChannelType type) const {
  const std::optional<size_t> index = metadata->FindExtraChannel(type);
  // The metadata may describe more channels than there are planes so far; those give null.
  return index && *index < extra_channels.size() ? &extra_channels[*index] : nullptr;
}

Status ImageWithMetadata::TransformTo(const ColorEncoding& encoding, const VornCmsInterface& cms,
                                      RunnerHandle runner) {
  VORN_TRY(ConvertImageColorSpace(color_encoding, metadata->IntensityTarget(), color, BlackPlane(),
                                  Rect::Of(color), encoding, cms, runner, &color));
  // Changed only after success, since the conversion needs the old encoding as its source.
  color_encoding = encoding;
  return Status::Ok();
}

ValueOrStatus<const ImageWithMetadata*> ConvertImageToColorEncoding(const ImageWithMetadata& image,
                                                                    const ColorEncoding& encoding,
                                                                    const VornCmsInterface& cms,
                                                                    RunnerHandle runner,
                                                                    ImageWithMetadata* storage) {
  // A black channel forces the conversion even between equal encodings, because that plane is one
  // of its inputs. The result points to `image` or `storage`, so it lives no longer than they do.
  if (image.color_encoding.IsSameEncoding(encoding) &&
      !image.metadata->FindExtraChannel(ExtraChannelType::kBlack)) {
    return &image;
  }
  *storage = ImageWithMetadata(image.memory_manager, image.metadata);
  // `storage` has been reset by now, so it must not be `image` itself. Only the planes and their
  // encoding are copied; position, duration and JPEG data keep their initial values.
  VORN_TRY_ASSIGN(FloatImage color, Clone(image.color));
  VORN_TRY(storage->SetColorImage(std::move(color), image.color_encoding));
  std::vector<FloatPlane> extra_channels(image.extra_channels.size());
  for (size_t i = 0; i < extra_channels.size(); ++i) {
    VORN_TRY_ASSIGN(extra_channels[i], Clone(image.extra_channels[i]));
  }
  VORN_TRY(storage->SetExtraChannels(std::move(extra_channels)));
  VORN_TRY(storage->TransformTo(encoding, cms, runner));
  return storage;
}

}  // namespace vorn
