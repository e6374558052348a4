// The records that open a codestream. In the stream they follow the signature in the order size,
// metadata, transform data; then comes the ICC profile, if any, and zero bits up to a byte.

#pragma once

#include <cstdint>

#include "vorn/base/bit_writer.h"
#include "vorn/base/status.h"
#include "vorn/headers/image_metadata.h"
#include "vorn/headers/size_header.h"
#include "vorn/headers/transform_data.h"

namespace vorn {

inline constexpr uint8_t kCodestreamSignature[2] = {0xFF, 0x0A};

struct CodestreamHeaders {
  uint32_t XSize() const { return size.XSize(); }
  uint32_t YSize() const { return size.YSize(); }

  // The size in which pixels are delivered.
  uint32_t OrientedXSize(bool keep_orientation) const {
    return metadata.IsTransposed() && !keep_orientation ? YSize() : XSize();
  }
  uint32_t OrientedYSize(bool keep_orientation) const {
    return metadata.IsTransposed() && !keep_orientation ? XSize() : YSize();
  }

  SizeHeader size;
  ImageMetadata metadata;
  TransformDataHeader transform_data;
};

// Writes the signature and the three records, but neither the ICC profile nor the padding.
Status WriteCodestreamHeaders(CodestreamHeaders& headers, BitWriter& writer,
                              EncoderStatsRecord* stats);

}  // namespace vorn
