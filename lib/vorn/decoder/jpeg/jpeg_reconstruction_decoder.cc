/*
 * Moves one record through its stages: decoded from its box into `record_`, given away for a
 * frame, taken back into `queued_`, and written as a file. The metadata captures run beside this,
 * and output waits until they have what the record expects.
 */
#include "vorn/decoder/jpeg/jpeg_reconstruction_decoder.h"

#include "vorn/decoder/jpeg/app_segments.h"
#include "vorn/decoder/jpeg/jbrd_reader.h"
#include "vorn/decoder/jpeg/jpeg_writer.h"

namespace vorn {

Status JpegReconstructionDecoder::SetBuffer(Span<uint8_t> buffer) {
  VORN_REQUIRE(!has_buffer());
  // has_buffer() looks only at the pointer, so a null buffer must count as none whatever its size.
  room_ = buffer.data() != nullptr ? buffer : Span<uint8_t>();
  return Status::Ok();
}

Status JpegReconstructionDecoder::ProcessBox(const BoxHeader& box, InputWindow& window) {
  ByteSpan content = window.BytesBefore(box.content_end);
  window.Consume(content.size());
  const bool is_whole = box.IsUnbounded() ? window.closed() : window.position() == box.content_end;
  // A box that lies whole in one window is decoded in place. Otherwise its pieces are joined in
  // `box_bytes_` first.
  if (!is_whole || !box_bytes_.empty()) {
    VORN_TRY(box_bytes_.Append(content));
    content = box_bytes_;
  }
  if (!is_whole) return Status::NeedsInput();
  // No more input can come for a whole box, so a request for it is a failure too.
  VORN_REQUIRE(DecodeRecord(content).ok());
  box_bytes_.Release();
  return Status::Ok();
}

Status JpegReconstructionDecoder::DecodeRecord(ByteSpan content) {
  auto record = std::make_unique<JpegReconstructionData>(box_bytes_.memory());
  VORN_TRY(DecodeJpegReconstructionData(content, *record));
  VORN_TRY_ASSIGN(const size_t exif_size, ExifBoxSize(*record));
  VORN_TRY_ASSIGN(const size_t xmp_size, XmpBoxSize(*record));
  exif_.Expect(exif_size);
  xmp_.Expect(xmp_size);
  // Stored only after every step has succeeded, so a failure leaves no half-read record behind.
  record_ = std::move(record);
  return Status::Ok();
}

void JpegReconstructionDecoder::NoteBox(const BoxHeader& box) {
  exif_.NoteBox(box);
  xmp_.NoteBox(box);
}

Status JpegReconstructionDecoder::CaptureMetadata(const InputWindow& window) {
  VORN_TRY(exif_.Capture(window));
  return xmp_.Capture(window);
}

ValueOrStatus<std::unique_ptr<JpegReconstructionData>>
JpegReconstructionDecoder::PassToFrameDecoder(ByteSpan icc_profile) {
  // Without a buffer the record stays here. Once it is moved out, later calls return null.
  if (!record_ || !has_buffer()) return nullptr;
  VORN_TRY(FillIccMarkers(icc_profile, *record_));
  return std::move(record_);
}

void JpegReconstructionDecoder::QueueOutput(std::unique_ptr<JpegReconstructionData> record) {
  queued_ = std::move(record);
}

Outcome JpegReconstructionDecoder::WriteOutput() {
  if (!queued_ || IsMissingMetadata()) return Outcome::GoOn();
  // Done once per flag, as a full buffer makes the application call this again for the same
  // record.
  if (!std::exchange(queued_has_metadata_, true)) {
    VORN_TRY(FillExifMarker(exif_.content(), *queued_));
    VORN_TRY(FillXmpMarker(xmp_.content(), *queued_));
  }
  JpegByteSink sink(room_);
  const Status status = WriteJpeg(*queued_, sink);
  // Comes before the status, because WriteJpeg() also fails on overflow. The record and the room
  // stay as they were, so the next try starts over.
  if (sink.overflowed()) return VORN_DEC_JPEG_BUFFER_FULL;
  VORN_TRY(status);
  // Drops the written part: with 1000 bytes of room and 400 left in the sink, the first 600 go.
  room_ = room_.subspan(room_.size() - sink.room());
  queued_.reset();
  return VORN_DEC_IMAGE_READY;
}

}  // namespace vorn
