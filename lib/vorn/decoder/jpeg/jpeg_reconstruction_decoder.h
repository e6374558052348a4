// Gathers the parts of a recompressed JPEG file, and writes the file into the application's buffer.
//
// The record is read from the 'jbrd' box, lent to a frame for its coefficients, and completed from
// the 'Exif' and 'xml ' boxes.

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "vorn/decoder/jpeg/metadata_capture.h"
#include "vorn/decoder/outcome.h"
#include "vorn/headers/jpeg_reconstruction_data.h"

namespace vorn {

class JpegReconstructionDecoder {
 public:
  explicit JpegReconstructionDecoder(const VornMemoryManager* memory)
      : box_bytes_(memory), exif_(memory, kExifBox), xmp_(memory, kXmpBox) {}

  Status SetBuffer(Span<uint8_t> buffer);
  // Returns the room that was left.
  size_t ReleaseBuffer() { return std::exchange(room_, {}).size(); }
  bool has_buffer() const { return room_.data() != nullptr; }

  // Consumes the window's part of a 'jbrd' box, and needs input until the record is decoded.
  Status ProcessBox(const BoxHeader& box, InputWindow& window);

  // For every box, and then for every window before any of it is consumed.
  void NoteBox(const BoxHeader& box);
  Status CaptureMetadata(const InputWindow& window);

  bool IsCapturingMetadata() const { return exif_.is_capturing() || xmp_.is_capturing(); }
  bool IsMissingMetadata() const { return exif_.IsMissing() || xmp_.IsMissing(); }

  // Gives the record up, with the profile in its ICC segments, if there is one and the application
  // wants the file. Else null.
  ValueOrStatus<std::unique_ptr<JpegReconstructionData>> PassToFrameDecoder(ByteSpan icc_profile);

  // Takes the record back from the finished frame.
  void QueueOutput(std::unique_ptr<JpegReconstructionData> record);
  bool has_queued_output() const { return queued_ != nullptr; }

  // Writes the queued file from its start, once no metadata is missing.
  Outcome WriteOutput();

 private:
  Status DecodeRecord(ByteSpan content);

  ManagedVector<uint8_t> box_bytes_;
  MetadataCapture exif_;
  MetadataCapture xmp_;
  // The record before its frame, and after it.
  std::unique_ptr<JpegReconstructionData> record_;
  std::unique_ptr<JpegReconstructionData> queued_;
  bool queued_has_metadata_ = false;
  // The unwritten end of the application's buffer.
  Span<uint8_t> room_;
};

}  // namespace vorn
