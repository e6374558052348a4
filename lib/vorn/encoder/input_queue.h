// The frames and boxes that were added but not yet written, first in, first out.

#pragma once

#include <algorithm>
#include <cstddef>
#include <deque>
#include <memory>
#include <vector>

#include "vorn/base/managed_ptr.h"
#include "vorn/base/padded_bytes.h"
#include "vorn/encoder/box_writer.h"
#include "vorn/encoder/frame_settings.h"
#include "vorn/encoder/state/frame_input.h"
#include "vorn/fast_lossless/fast_path_frame.h"

namespace vorn {

struct QueuedFrame {
  bool IsComplete() const {
    return std::find(buffer_given.begin(), buffer_given.end(), false) == buffer_given.end();
  }

  FrameSettings settings;
  FrameInput input;
  std::vector<bool> buffer_given;  // By extra channel.
};

struct QueuedBox {
  BoxType type;
  PaddedBytes contents;
  bool compress;
};

// Exactly one member is set.
struct EncoderQueueEntry {
  ManagedPtr<QueuedFrame> frame;
  std::unique_ptr<LosslessFastPathFrame> fast_frame;
  ManagedPtr<QueuedBox> box;
};

class EncoderQueue {
 public:
  bool empty() const { return entries_.empty(); }
  size_t num_frames() const { return num_frames_; }
  const EncoderQueueEntry& front() const { return entries_.front(); }

  // Null unless the newest entry is an ordinary frame.
  QueuedFrame* LastFrame() { return empty() ? nullptr : entries_.back().frame.get(); }

  bool HasJpegFrame() const {
    return std::any_of(entries_.begin(), entries_.end(), [](const EncoderQueueEntry& entry) {
      return entry.frame && entry.frame->input.jpeg_data();
    });
  }

  void Push(EncoderQueueEntry entry) {
    if (!entry.box) ++num_frames_;
    entries_.push_back(std::move(entry));
  }

  EncoderQueueEntry Pop() {
    EncoderQueueEntry entry = std::move(entries_.front());
    entries_.pop_front();
    if (!entry.box) --num_frames_;
    return entry;
  }

 private:
  std::deque<EncoderQueueEntry> entries_;
  size_t num_frames_ = 0;
};

}  // namespace vorn
