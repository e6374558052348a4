// The few lines that the encoder writes to the platform's log.

#pragma once

namespace vorn {

// Every line starts with this path and a number that identifies it. Both are fixed, because
// applications filter their logs by them.
inline constexpr char kLogSource[] = "lib/vorn/encode";

__attribute__((format(printf, 1, 2))) void LogMessage(const char* format, ...);

}  // namespace vorn
