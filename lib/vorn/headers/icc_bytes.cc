#include "vorn/headers/icc_bytes.h"

#include "vorn/base/padded_bytes.h"

namespace vorn {

// Copies the bytes into a buffer that the result shares; a failed append is returned.
ValueOrStatus<IccBytes> IccBytes::Copy(const VornMemoryManager* memory_manager, ByteSpan bytes) {
  PaddedBytes copy(memory_manager);
  VORN_TRY(copy.Append(bytes));
  return Take(std::move(copy));
}

}  // namespace vorn
