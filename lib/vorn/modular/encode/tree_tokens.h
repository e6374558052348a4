// Turns an MA tree into the tokens that describe it in the stream.

#pragma once

#include "vorn/base/managed_vector.h"
#include "vorn/base/status.h"
#include "vorn/entropy/encode/entropy_token.h"
#include "vorn/modular/ma_tree.h"

namespace vorn {

// Appends tokens of kNumMaTreeContexts contexts, and returns the tree as a decoder will hold it:
// in breadth-first order, with a context for each leaf. Fails unless the root reaches every node
// exactly once.
ValueOrStatus<MaTree> TokenizeMaTree(const MaTree& tree, ManagedVector<EntropyToken>* tokens);

}  // namespace vorn
