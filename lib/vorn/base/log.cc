/*
 * Passes a tag and a text to the platform's log; the syslog branch ignores the given priority.
 */
#include "vorn/base/log.h"

#ifdef __ANDROID__
#include <android/log.h>
#else
#include <syslog.h>
#endif

namespace vorn {

void WritePlatformLog([[maybe_unused]] int priority, const char* tag, const char* text) {
#ifdef __ANDROID__
  __android_log_write(priority, tag, text);
#else
  syslog(LOG_DEBUG, "%s: %s", tag, text);
#endif
}

}  // namespace vorn
