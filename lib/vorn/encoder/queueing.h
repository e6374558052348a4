// Checks what the application adds, and puts it into the encoder's queue.

#pragma once

#include <optional>

#include "vorn/encoder/encoder.h"

namespace vorn {

// An input without pixels, of the size that the settings call for; none if that is empty.
std::optional<FrameInput> MakeFrameInput(const VornMemoryManager* memory,
                                         const ImageDescription& image,
                                         const FrameSettings& settings);

// With `streaming` the input's source is read when the frame is written; otherwise now.
VornEncoderError QueueFrame(VornEncoder& encoder, const FrameSettings& settings, FrameInput input,
                            bool streaming);

// Null if memory runs out. All extra channels are still missing.
ManagedPtr<QueuedFrame> MakeQueuedFrame(const VornMemoryManager& memory,
                                        const ImageDescription& image,
                                        const FrameSettings& settings, FrameInput input);

// Null if memory runs out. The content is the concatenation of `pieces`.
ManagedPtr<QueuedBox> MakeQueuedBox(const VornMemoryManager& memory, BoxType type,
                                    std::initializer_list<ByteSpan> pieces, bool compress);

void PushBox(EncodeJob& job, ManagedPtr<QueuedBox> box);

// A refusal leaves the encoder as it was.
VornEncoderError QueueJpegFrame(VornEncoder& encoder, const FrameSettings& settings, ByteSpan file);

}  // namespace vorn
