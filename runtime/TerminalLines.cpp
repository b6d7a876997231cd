#include "runtime/TerminalLines.h"

#include <algorithm>

#include "platform/gdi/TextEncoding.h"
#include "runtime/SysUtils.h"

namespace {

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

std::string Escaped(char32_t c) {
  switch (c) {
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    default:
      break;
  }
  char escape[12];
  if (c < 0x80)
    std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned>(c));
  else
    std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
  return escape;
}

}  // namespace

std::string TerminalText(std::string_view Text) {
  // Stray bytes become the characters the class library reads them as, so below every step is a
  // whole UTF-8 character.
  const std::string text = TextToUtf8(Text);
  std::string shown;
  for (size_t i = 0; i < text.size();) {
    char32_t c = 0;
    const size_t length = std::max<size_t>(DecodeUtf8(text, i, c), 1);
    const std::string piece = IsControl(c) ? Escaped(c) : text.substr(i, length);
    i += length;
    if (shown.size() + piece.size() > kLongestShownMessage)
      return shown + "... (cut; " + std::to_string(Text.size()) + " bytes in all)";
    shown += piece;
  }
  return shown;
}

void TerminalLines::Write(std::string_view Message) {
  if (FLast == Message) {
    ++FRepeats;
    return;
  }
  WriteRepeats();
  FLast = std::string(Message);
  Put(TerminalText(Message));
}

void TerminalLines::WriteRepeats() {
  if (FRepeats == 0) return;
  Put(FRepeats == 1 ? "  (the message above came once more)"
                    : "  (the message above came " + std::to_string(FRepeats) + " more times)");
  FRepeats = 0;
}

void TerminalLines::Put(const std::string& Line) {
  std::fwrite(Line.data(), 1, Line.size(), FOut);
  std::fputc('\n', FOut);
  std::fflush(FOut);
}
