// korvl_ini.h: the printer type that a korvl.ini names, read by the rules
// the program reads it with: the file holds a data directory and the
// printer digit ("C:\DISKS 0"); it is read as a whitespace-free word, then
// one character that must be a digit.  Only the first 512 bytes count.  A
// digit outside 0-3, a missing digit or an empty file give type 0.
#pragma once
#include <string>
#include <string_view>

int printer_type_of_settings(std::string_view content);
// The type named by the file at `path`; false (type 0) when it cannot be
// read.
bool printer_type_of_settings_file(const std::string& path, int& type);
