// Messages written to a terminal, shown as TerminalText shows them. A fault that recurs every
// frame must not push its cause off the screen.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "platform/gdi/TerminalText.h"

// Writes messages to a stream, a line each, as TerminalText shows them. A message equal to the
// one before is not written again but counted; the count follows when a different message comes
// and when the writer goes, so the last one is not lost at the end of the run.
class TerminalLines {
 public:
  explicit TerminalLines(std::FILE* Out) : FOut(Out) {}
  ~TerminalLines() { WriteRepeats(); }
  TerminalLines(const TerminalLines&) = delete;
  TerminalLines& operator=(const TerminalLines&) = delete;

  void Write(std::string_view Message);

 private:
  void WriteRepeats();
  void Put(const std::string& Line);

  std::FILE* FOut;
  std::optional<std::string> FLast;
  uint64_t FRepeats = 0;
};
