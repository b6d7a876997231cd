/*
 * Reads the platform's settings from the environment and quotes variables for messages, passing
 * each value through TerminalText.
 */
#include "platform/host/Environment.h"

#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/gdi/TerminalText.h"

const char* EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

std::string QuotedVariable(const char* name) {
  const char* value = std::getenv(name);
  // Reads getenv directly, so an emptied variable is quoted as NAME="".
  return std::string(name) + "=\"" + TerminalText(value ? value : "") + "\"";
}

std::optional<uint32_t> HeadlessFrameLimit() {
  const char* text = EnvironmentValue("ORVALIS_HEADLESS_FRAMES");
  if (!text) return 0;
  const char* end = text + std::strlen(text);
  uint32_t limit = 0;
  const auto [stop, error] = std::from_chars(text, end, limit);
  // Only text made entirely of digits passes. A sign, spaces, trailing characters or a value past
  // UINT32_MAX each produce an error or an early stop.
  if (error == std::errc() && stop == end) return limit;
  std::fprintf(stderr, "%s is not a whole number of frames from 0 (no limit) to %" PRIu32 "\n",
               QuotedVariable("ORVALIS_HEADLESS_FRAMES").c_str(), UINT32_MAX);
  return std::nullopt;
}
