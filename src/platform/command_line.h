// command_line.h: the shapes of command-line options that korvel's
// commands share (the platform's options and `korvel catalogue`): an option
// with a value, given as "--name VALUE" or "--name=VALUE", and a drive's
// source, given as "X:=PATH".  Only the shapes: each command checks the
// values and words its own messages.
#pragma once
#include <string>

// Whether argv[i] is the option `name` with a value.  When it is, value
// gets the value and i is left on the last word taken (the value's own
// word for "--name VALUE"); missing is set when "--name" is the last word
// and so has no value.
bool option_value(const char* name, int argc, char** argv, int& i, std::string& value, bool& missing);

// The drive letter of "X:=PATH" (X a letter in either case, PATH not
// empty), in upper case; 0 when value is not of that shape.  PATH is
// value.substr(3).
char drive_assignment_letter(const std::string& value);
