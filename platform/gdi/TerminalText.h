// Text written to a terminal. It carries whatever the files and the environment held (a
// configuration line, the bytes of a damaged stream, a variable's value), so nothing in it may
// drive the terminal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The most bytes of a text that are shown; a longer one is cut there with a mark.
inline constexpr size_t kLongestShownMessage = 1000;

// Text as a terminal can show it without acting on it. Valid UTF-8 stays as it is; a byte that
// is not part of valid UTF-8 is read as Windows-1252, the way the class library reads text from
// old data files. Control characters are written as escapes: \n, \r and \t by name, the others
// below space and DEL as \x1b, the C1 controls (U+0080 to U+009F) and the characters that
// reorder text (U+202A to U+202E, U+2066 to U+2069) as \u009b. A NUL is one of them, so nothing
// ends the text early. Beyond kLongestShownMessage bytes the text is cut before a whole
// character or escape, and a mark gives the length of all of it.
std::string TerminalText(std::string_view Text);
