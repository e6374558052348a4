// Writes the boxes of the ISO/IEC 18181-2 container.

#pragma once

#include <cstdint>
#include <initializer_list>

#include "vorn/base/function_ref.h"
#include "vorn/base/span.h"
#include "vorn/base/status.h"
#include "vorn/encoder/state/output_sink.h"
#include "vorn/headers/box_types.h"

namespace vorn {

// The signature and file-type boxes, and the level box if the level is not the default, 5.
Status WriteContainerPreamble(int codestream_level, OutputSink& sink);

// The content is the concatenation of `pieces`.
Status WriteBox(BoxType type, std::initializer_list<ByteSpan> pieces, OutputSink& sink);

// A 'brob' box. A negative `quality` stands for the default.
Status WriteCompressedBox(const VornMemoryManager* memory, BoxType type, ByteSpan contents,
                          int quality, OutputSink& sink);

// Wraps stretches of the codestream, whose lengths are not known in advance, in boxes: one 'jxlc'
// if the first is also the last, else numbered 'jxlp' boxes.
class CodestreamBoxWriter {
 public:
  // `write_content` leaves the sink at the end of what it wrote.
  Status WriteCodestreamPartBox(bool is_last, OutputSink& sink,
                                FunctionRef<Status()> write_content);

 private:
  uint32_t part_index_ = 0;
};

}  // namespace vorn
