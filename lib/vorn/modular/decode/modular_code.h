// An MA tree together with the entropy code of its contexts: all that a stream needs to decode its
// samples. It is either part of the stream, or shared by the streams of a frame.

#pragma once

#include <cstdint>

#include "vorn/base/bit_reader.h"
#include "vorn/base/status.h"
#include "vorn/entropy/decode/entropy_code.h"
#include "vorn/modular/ma_tree.h"

namespace vorn {

struct ModularCode {
  MaTree tree;
  EntropyCode code;
  ContextMap context_map;
};

// Fails for a tree that is malformed or cut short, or that goes on after `node_limit` + 1 nodes.
ValueOrStatus<MaTree> DecodeMaTree(const VornMemoryManager* memory, BitReader& reader,
                                   uint64_t node_limit);

Status ReadModularCode(const VornMemoryManager* memory, BitReader& reader, uint64_t node_limit,
                       ModularCode* code);

}  // namespace vorn
