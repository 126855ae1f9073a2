// definitions.h: the cheap check that `add` and `import` make before they
// change a database: its definitions read back sound, so that records are
// never added to a database whose fields or indexes are damaged (a change
// would then spread the damage to every new record and key).
//
// It reads, straight from the two files and without the engine, only:
//  - the data file's header: the name area inside the file, holding
//    exactly as many names as the field count says, none empty and no two
//    alike (ASCII case ignored, as the engine compares names);
//  - the index file's block 0 (block size, check word, the blocks it names
//    within the file) and the index directory, which as the smallest keys
//    of the tree lies at the start of the leaf chain: one Physical Index
//    (number 0, no key fields), every other index with a number of its
//    own from 1 to 253, at least one key field and only fields of the data
//    file, and no name twice.
// So it costs a few blocks, whatever the size of the database; the full
// reading of both files is `korvel-db check`.
#pragma once
#include <string>

// True when both files read back sound; otherwise false with the first
// problem in `problem` ("db header: ...", "idx: ...").
bool definitions_sound(const std::string& db_file, const std::string& idx_file, std::string& problem);
