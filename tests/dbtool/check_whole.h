// The whole-file checker of korvel-db check as it was before the check
// was bounded in memory (see check_whole.cpp): the oracle that the bounded
// checker's problems are compared with.
#pragma once
#include <string>

#include "korvel-db/check.h"

bool check_files_whole(const std::string& db_file, const std::string& idx_file, check_result& out);
