#include "vorn/base/status.h"

namespace vorn {

void NoteFailure() { asm volatile(""); }

}  // namespace vorn
