// What the platform reads from the environment, in one place: which variables count as set, the
// headless host's frame limit, and how a message quotes a variable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The variable's value, or null when it is unset or empty: a shell leaves an emptied variable in
// the environment, and it counts as unset throughout.
const char* EnvironmentValue(const char* name);

// The variable as a message quotes it, NAME="value", with the value as TerminalText shows it:
// whatever was typed into the environment is never written to the terminal as it stands.
std::string QuotedVariable(const char* name);

// ORVALIS_HEADLESS_FRAMES: the frames after which the headless host closes the program, 0 for no
// limit (also when unset or empty). Null, with the reason in one line on standard error, for
// anything but a whole number up to 4294967295: a scripted run whose limit was mistyped would
// otherwise never end.
std::optional<uint32_t> HeadlessFrameLimit();
