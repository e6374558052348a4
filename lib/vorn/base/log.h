// The platform's log.

#pragma once

namespace vorn {

// Android's number for the debug priority.
inline constexpr int kLogPriorityDebug = 3;

// Writes to the Android log, or elsewhere to syslog at debug priority.
void WritePlatformLog(int priority, const char* tag, const char* text);

}  // namespace vorn
