/*
 * Formats a printf-style message into a heap string and hands it to the platform log at debug
 * priority.
 */
#include "vorn/encoder/log_message.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "vorn/base/log.h"

namespace vorn {

void LogMessage(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  char* text = nullptr;
  const int length = vasprintf(&text, format, arguments);
  va_end(arguments);
  // vasprintf leaves `text` undefined on failure, so it must not be logged or freed.
  if (length < 0) return;
  WritePlatformLog(kLogPriorityDebug, "libvorn", text);
  std::free(text);
}

}  // namespace vorn
