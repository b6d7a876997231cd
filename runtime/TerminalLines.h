// Messages written to a terminal. They carry whatever the files read held (a configuration line,
// the bytes of a damaged stream), so nothing in them may drive the terminal; and a fault that
// recurs every frame must not push its cause off the screen.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

// The most bytes of a message that are shown; a longer one is cut there with a mark.
inline constexpr size_t kLongestShownMessage = 1000;

// Text as a terminal can show it without acting on it. Valid UTF-8 stays as it is; a byte that
// is not part of valid UTF-8 is read as Windows-1252, the way the class library reads text from
// old data files. Control characters are written as escapes: \n, \r and \t by name, the others
// below space and DEL as \x1b, the C1 controls (U+0080 to U+009F) as \u009b. A NUL is one of
// them, so nothing ends the text early. Beyond kLongestShownMessage bytes the text is cut before
// a whole character or escape, and a mark gives the length of all of it.
std::string TerminalText(std::string_view Text);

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
