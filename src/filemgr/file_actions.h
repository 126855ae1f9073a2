// file_actions.h: what the file manager's function keys do to the
// highlighted entry: F1 delete, F2 copy, F3 move, F10 run, F8 the command
// shell.  Each shows its own boxes and messages; the key loop then either
// goes on with the listing as it is or reads the directory again.
#pragma once
#include <cstdint>
#include <string>

#include "filemgr/dir_list.h"

enum class action_after { keep_listing, read_again };

// file_pattern: the listing's filter (drive and directory of the entry); source:
// the entry's path.
action_after delete_entry(const std::string& source, const dir_entry& entry);
action_after copy_entry(const std::string& source, const dir_entry& entry, bool move);
void run_entry(const std::string& file_pattern, const std::string& source, const dir_entry& entry,
               int32_t record_count);
void shell_from_file_manager(int32_t record_count);
