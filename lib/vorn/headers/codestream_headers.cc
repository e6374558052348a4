/*
 * Writes the start of a codestream in stream order and books its bits under the header layer.
 */
#include "vorn/headers/codestream_headers.h"

namespace vorn {

Status WriteCodestreamHeaders(CodestreamHeaders& headers, BitWriter& writer,
                              EncoderStatsRecord* stats) {
  VORN_TRY(
      writer.WriteWithBudget(8 * sizeof(kCodestreamSignature), StatsLayer::kHeaders, stats, [&] {
        for (const uint8_t byte : kCodestreamSignature) writer.Write(8, byte);
        return Status::Ok();
      }));
  VORN_TRY(WriteFieldBundle(headers.size, writer, StatsLayer::kHeaders, stats));
  VORN_TRY(WriteFieldBundle(headers.metadata, writer, StatsLayer::kHeaders, stats));
  // Copied just before the record is written, so that it agrees with the metadata already in the
  // stream.
  headers.transform_data.xyb_encoded = headers.metadata.xyb_encoded;
  return WriteFieldBundle(headers.transform_data, writer, StatsLayer::kHeaders, stats);
}

}  // namespace vorn
