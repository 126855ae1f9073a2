// db_flush: writing a database's changes out so that a crash or a power
// cut after it loses none of them: the commit of the rollback journal
// (journal.h).
//
// The order: the journal first records the old contents of every index
// block still to be written that existed at the last write-out (and of the
// header block), and is forced; the data file's held-back writes are
// written and the data file is forced; then the index file's changed
// blocks and its header are written and forced; last the journal's header
// is rewritten for the next epoch, and forced.  A crash at any moment
// before that last step is rolled back to the last write-out by the next
// open; after it, nothing is lost.  The files keep their formats: nothing
// is written that a close would not write.
//
// A database used without a journal (none could be made) keeps the older
// order, which a new index file recovers from: the data file forced first,
// then the index file's blocks and, forced separately, its header last.
#include "engine/handles.h"
#include "engine/host_error.h"
#include "platform/dosfs.h"

bool flush_database(db_handle* db) {
  // Nothing changed since the last write-out: the header is written as a
  // close always writes it, but there is nothing to wait for.
  const bool force = db->changed;
  const bool journal = !db->journal.unusable;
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
  if (force && !journal_commit(db)) return false;
  marker_written(db);
  return true;
}

int16_t db_flush(db_handle* db) {
  db_error = db_ok;
  host_error_clear();
  if (!db_valid(db)) return -1;
  if (!flush_database(db)) return -1;
  return 1;
}
