// One reading of one file: walks its boxes, and hands their content to whoever wants it. A bare
// codestream counts as a single unbounded codestream box.

#pragma once

#include <vorn/decode.h>

#include <cstddef>
#include <cstdint>

#include "vorn/decoder/box_header.h"
#include "vorn/decoder/box_output.h"
#include "vorn/decoder/codestream_decoder.h"
#include "vorn/decoder/decoder_settings.h"
#include "vorn/decoder/input_window.h"
#include "vorn/decoder/jpeg/jpeg_reconstruction_decoder.h"

namespace vorn {

VornSignature CheckSignature(ByteSpan bytes);

class FileDecoder {
 public:
  // All three outlive it.
  FileDecoder(const VornMemoryManager* memory, const DecoderSettings& settings,
              FrameHistory& history);

  VornDecoderStatus ProcessInput();

  bool has_started() const { return has_started_; }
  bool has_failed() const { return has_failed_; }
  bool is_container() const { return is_container_; }
  size_t BasicInfoSizeHint() const;

  InputWindow& window() { return window_; }
  BoxOutput& boxes() { return boxes_; }
  const BoxOutput& boxes() const { return boxes_; }
  JpegReconstructionDecoder& jpeg() { return jpeg_; }
  CodestreamDecoder& codestream() { return codestream_; }
  const CodestreamDecoder& codestream() const { return codestream_; }

 private:
  enum class BoxParsePhase {
    kReadSignature,
    kReadBoxHeader,
    kReadFileType,
    kReadPartIndex,
    kReadCodestream,
    kReadJpegData,
    kSkipBox,
  };

  // Enough for the basic information of a typical container file.
  static constexpr uint64_t kTypicalBasicInfoBytes = 98;

  Outcome Step();
  Outcome RunPhase();

  Status ReadSignature();
  Outcome ReadBoxHeader();
  Status BeginBox(const BoxHeader& box);
  Status ReadFileType();
  Status ReadPartIndex();
  void BeginCodestreamPart(bool is_last);
  Outcome ReadCodestream();
  Outcome ReadJpegData();
  Outcome SkipBox();

  // Whether all that the application wants has been read, but for further boxes.
  bool IsComplete() const { return codestream_.finished() && !jpeg_.IsMissingMetadata(); }
  Outcome EndOfFile() const { return IsComplete() ? VORN_DEC_SUCCESS : VORN_DEC_ERROR; }

  const DecoderSettings& settings_;
  WantedEvents events_;
  InputWindow window_;
  BoxOutput boxes_;
  JpegReconstructionDecoder jpeg_;
  CodestreamDecoder codestream_;

  BoxParsePhase phase_ = BoxParsePhase::kReadSignature;
  BoxHeader box_;
  uint64_t num_boxes_ = 0;
  uint64_t size_hint_ = kTypicalBasicInfoBytes;
  bool has_started_ = false;
  bool has_failed_ = false;
  bool is_container_ = false;
  bool last_part_seen_ = false;
};

}  // namespace vorn
