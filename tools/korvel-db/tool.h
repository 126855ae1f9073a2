// The korvel-db command: what main.cpp (arguments, paths, help) and
// commands.cpp (one function per subcommand) share.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A database named by the user: the host path as given, the host directory
// the tool works in, and the DOS path the engine is given (the base name,
// taken relative to C:, which is that directory).
struct tool_target {
  std::string host_path;
  std::string engine_path;
};

// Each command returns the process exit code: 0 success, 1 failure (the
// message is on stderr), 2 bad usage.
int command_create(const tool_target& t, const std::vector<std::string>& fields);
// An empty catalogue with the program's 27 fields and eleven indexes.
int command_create_catalogue(const tool_target& t);
int command_index_create(const tool_target& t, const std::string& name, const std::vector<std::string>& fields);
int command_index_drop(const tool_target& t, const std::string& name);
int command_add(const tool_target& t);
int command_dump(const tool_target& t, const std::string& index, bool from, const std::vector<std::string>& values);
int command_delete(const tool_target& t, const std::string& index, const std::vector<std::string>& values);
int command_indexes(const tool_target& t);
int command_reindex(const tool_target& t);
// check: the database, then the image catalogue beside it when there is
// one (images_command.cpp).
int command_check(const tool_target& t);
// The check of one database's two files and its report.
int check_database(const tool_target& t);
// The image catalogue beside a catalogue: every entry, or with missing
// only those whose image is gone or changed.
int command_images(const tool_target& t, bool missing);

// The engine's buffer pool for every command (--buffers N; the programs'
// default unless given).
extern int16_t tool_buffers;

// Writes "korvel-db: COMMAND: MESSAGE" on stderr.
void tool_fail(const std::string& command, const std::string& message);
