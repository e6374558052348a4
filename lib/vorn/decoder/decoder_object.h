// The object behind the public VornDecoder handle.

#pragma once

#include <vorn/decode.h>

#include <optional>

#include "vorn/decoder/decoder_settings.h"
#include "vorn/decoder/file_decoder.h"
#include "vorn/decoder/frame_history.h"
#include "vorn/decoder/outcome.h"

// From the longest-lived part to the shortest.
struct VornDecoder {
  // Members are built in the order of their declaration, so memory exists before its address is
  // handed out. They are destroyed in reverse, so the file decoder goes before the settings and
  // history it was given.
  explicit VornDecoder(const VornMemoryManager& manager) : memory(manager), frame_history(&memory) {
    Rewind();
  }

  // The old file decoder is destroyed before the new one is built, and its input window and
  // parsing state go with it.
  void Rewind() { file.emplace(&memory, settings, frame_history); }

  const vorn::ImageHeaders& image() const { return file->codestream().image(); }
  const vorn::FrameLoop& frames() const { return file->codestream().frames(); }
  vorn::FrameLoop& frames() { return file->codestream().frames(); }
  vorn::OutputSettings& output() { return file->codestream().output(); }

  const VornMemoryManager memory;
  vorn::DecoderSettings settings;
  vorn::FrameHistory frame_history;
  // Always present.
  std::optional<vorn::FileDecoder> file;
};

namespace vorn {

inline VornDecoderStatus ToPublic(Status status) { return Outcome(status).ToPublic(); }

}  // namespace vorn
