#include "platform/gdi/TerminalText.h"

#include <cstdio>

#include "platform/gdi/TextEncoding.h"

namespace {

// What a terminal would act on rather than show: the C0 and C1 controls, and the embeddings,
// overrides and isolates that reorder the text around them, so that a line could read other
// than it is.
bool IsControl(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c < 0xA0) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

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
  std::string shown;
  for (size_t i = 0; i < Text.size();) {
    char32_t c = 0;
    size_t length = DecodeUtf8(Text, i, c);
    if (length == 0) {
      c = Windows1252ToUnicode(static_cast<unsigned char>(Text[i]));
      length = 1;
    }
    std::string piece;
    if (IsControl(c))
      piece = Escaped(c);
    else
      AppendUtf8(piece, c);
    i += length;
    if (shown.size() + piece.size() > kLongestShownMessage)
      return shown + "... (cut; " + std::to_string(Text.size()) + " bytes in all)";
    shown += piece;
  }
  return shown;
}
