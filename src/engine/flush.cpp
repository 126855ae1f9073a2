// db_flush: writing a database's changes out so that a crash or a power
// cut after it loses none of them: the commit of the journal (journal.h).
//
// Two ways.  A small epoch that wrote nothing over the files yet (the
// usual write-out of one diskette) is committed in the journal alone: the
// new bytes of its changed index blocks and of the data file go to the
// journal with a commit record, one force, then the files are written in
// place without a force; a crash after the force replays the journal.
// Otherwise (a large epoch, one whose old blocks had to be written early,
// a close, the steps of a new index file, a journal grown long) the
// journal first records the old contents of every index block still to be
// written that existed at the last write-out (and of the header block),
// and is forced; the data file's held-back writes are written and the
// data file is forced; then the index file's changed blocks and its
// header are written and forced (which also puts the write-outs committed
// in the journal alone on the device); last the journal's header is
// rewritten for the next epoch, and forced.  A crash at any moment before
// that last step comes back to the last write-out; after it, nothing is
// lost.  The files keep their formats: nothing is written that a close
// would not write.
//
// A database used without a journal (none could be made) keeps the older
// order, which a new index file recovers from: the data file forced first,
// then the index file's blocks and, forced separately, its header last.
#include "engine/handles.h"
#include "engine/host_error.h"
#include "platform/dosfs.h"

bool flush_database(db_handle* db, bool in_journal) {
  const bool journal = !db->journal.unusable;
  if (in_journal && db->changed && journal) {
    const int committed = journal_commit_in_journal(db);
    if (committed < 0) return false;
    if (committed > 0) {
      // Safe in the journal: the next change starts a new epoch.  The
      // files get the bytes now, and are forced at the next write-out
      // that goes the other way (or the close).  A write that fails here
      // leaves its block dirty or its bytes held for that write-out (which
      // then reports it); the epoch after journals them as it journals any
      // change.
      marker_written(db);
      const int16_t code = db_error;
      if (dio_write_held(db) && db->dir_cursor) tree_flush(db->dir_cursor);
      db_error = code;
      host_error_clear();
      return true;
    }
  }
  // Nothing changed since the last write-out: the header is written as a
  // close always writes it, but there is nothing to wait for -- unless
  // this is a full write-out and the journal alone holds earlier ones.
  const bool force = db->changed || (!in_journal && db->journal.commits > 0);
  if (force && !journal_prepare_commit(db)) return false;
  if (force && db->data_file >= 0 && dos_commit(db->data_file) != 0) {
    db_error = db_err_data_io;
    return false;
  }
  if (db->dir_cursor) {
    pool_file* pf = db->dir_cursor->file->pf;
    if (!journal && (pool_flush(pf) < 0 || (force && dos_commit(pf->file) != 0))) {
      db_error = tree_failure_code();
      return false;
    }
    if (tree_flush(db->dir_cursor) < 0 || (force && dos_commit(pf->file) != 0)) {
      db_error = tree_failure_code();
      return false;
    }
  }
  if (force) journal_files_forced(db);
  if (force && !journal_commit(db)) return false;
  marker_written(db);
  return true;
}

int16_t db_flush(db_handle* db) {
  db_error = db_ok;
  host_error_clear();
  if (!db_valid(db)) return -1;
  if (!flush_database(db, true)) return -1;
  return 1;
}

int16_t db_ready_for_changes(db_handle* db) {
  db_error = db_ok;
  host_error_clear();
  if (!db_valid(db)) return -1;
  if (db->read_only) return 1;
  return journal_ready(db) ? 1 : -1;
}
