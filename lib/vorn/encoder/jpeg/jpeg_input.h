// What the encoder learns from a JPEG file that it is to recompress.

#pragma once

#include <vorn/memory_manager.h>

#include <memory>

#include "vorn/base/span.h"
#include "vorn/base/status.h"
#include "vorn/headers/chroma_subsampling.h"
#include "vorn/headers/color_encoding.h"
#include "vorn/headers/frame_header.h"
#include "vorn/headers/jpeg_reconstruction_data.h"

namespace vorn {

struct JpegInput {
  std::unique_ptr<JpegReconstructionData> data;
  // The file's ICC profile if it has a whole one, else sRGB.
  ColorEncoding color_encoding;
  // The payloads of the first Exif and XMP segments that have one. They point into `data`.
  ByteSpan exif;
  ByteSpan xmp;
};

// Fails for a damaged file, and for one that a frame cannot hold: other than one or three
// components, sampling factors above 2, or RGB with any factor above 1.
ValueOrStatus<JpegInput> ParseJpeg(const VornMemoryManager* memory, ByteSpan file);

Status SetChromaSubsamplingFromJpeg(const JpegReconstructionData& jpeg,
                                    ChromaSubsampling* subsampling);

// kYCbCr, also for grey, or kNone for RGB.
ValueOrStatus<ColorTransform> ColorTransformFromJpeg(const JpegReconstructionData& jpeg);

}  // namespace vorn
