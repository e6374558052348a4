// Decodes the compressed ICC profile of a codestream, from input that may arrive in pieces.

#pragma once

#include <cstddef>
#include <cstdint>

#include "vorn/base/bit_reader.h"
#include "vorn/base/padded_bytes.h"
#include "vorn/base/status.h"
#include "vorn/entropy/decode/entropy_code.h"
#include "vorn/entropy/decode/symbol_reader.h"

namespace vorn {

// Every attempt calls Begin and, if that succeeds, Continue, with a BitReader that stands at the
// start of the ICC stream and covers all input so far. When either needs input, the attempt is
// repeated later; at most 512 bytes are then decoded a second time.
class IccStreamReader {
 public:
  explicit IccStreamReader(const VornMemoryManager* memory) : memory_(memory), decoded_(memory) {}
  IccStreamReader(const IccStreamReader&) = delete;
  IccStreamReader& operator=(const IccStreamReader&) = delete;

  // Reads the stream's size and entropy code, or skips to where the last attempt got.
  Status Begin(BitReader& reader);

  // On success replaces `profile`, and leaves `reader` just after the stream.
  Status Continue(BitReader& reader, PaddedBytes* profile);

 private:
  Status ReadPreamble(BitReader& reader);

  // Appends to the decoded bytes until there are `end`.
  Status DecodeUpTo(size_t end, BitReader& reader);

  // Decodes up to the next checkpoint, or not at all if the input ends before it.
  Status DecodeBlock(BitReader& reader);

  const VornMemoryManager* memory_;
  uint64_t start_bit_ = 0;     // Where the stream starts in this attempt's BitReader.
  uint64_t bits_to_skip_ = 0;  // How much of the stream is done with.
  size_t encoded_size_ = 0;
  EntropyCode code_;
  ContextMap context_map_;
  SymbolReader symbols_;
  PaddedBytes decoded_;
};

}  // namespace vorn
