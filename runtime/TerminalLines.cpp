/*
 * Write prints each new message once and counts identical ones that follow; WriteRepeats reports
 * that count before the next different message, and Put flushes every line.
 */
#include "runtime/TerminalLines.h"

void TerminalLines::Write(std::string_view Message) {
  // FLast starts empty, so the first message is never counted as a repeat.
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
