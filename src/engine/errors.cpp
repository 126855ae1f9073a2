// The engine error code and the message shown for each value.
#include "engine/engine.h"

// Engine-wide result code: calls such as db_flush reset it on entry, so read it before making
// another call.
int16_t db_error = 0;

// Returns static text, never null, which the caller must not free.
const char* db_error_text(int code) {
  // Position is the code, so new messages go at the end: build_file_names fails with 16, which
  // picks "Cannot make filename ..".
  static const char* const texts[] = {
      "Unknown Error.. ",
      "Not a valid database handle ..",
      "Not a valid index handle ..",
      "Cannot destroy a database in use ..",
      "No current record to process..",
      "OUT OF MEMORY..",
      "Operation not allowed for this index ..",
      "I/O error ..Possible corrupted Db file",
      "Use of UNKNOWN index name or File is Empty ..",
      "Corrupted file.. Internal error",
      "File not found ..",
      "Key is too long for buffer size ..",
      "Corrupted index file ..",
      "Too many indexes for one database ..",
      "NO marked record ..",
      "Cannot rename database ..",
      "Cannot make filename ..",
      "New index name duplicates existing ..",
      "Name is not name of field ..",
      "Can't copy database to itself ..",
      "Blocksize too big for buffer pool ..",
      "Index file already exists ..",
      "Already initialized ..",
      "Database in use by another program ..",
      "Cannot read the database files ..",
      "Database is read-only ..",
  };
  // The bound follows the table's length: with 26 entries, 25 is the last code accepted, and 26 or
  // -1 gets the fallback.
  if (code < 0 || code >= static_cast<int>(sizeof texts / sizeof texts[0]))
    return "Unknown internal error ..";
  return texts[code];
}
