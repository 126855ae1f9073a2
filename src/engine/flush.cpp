// db_flush: writing a database's changes out so that a crash or a power
// cut after it loses none of them, in an order that one in the middle of
// it can be recovered from.
//
// The order: the data file is forced to the device first (records and the
// length words of free blocks), because the index file's blocks point into
// it; then the index file's changed blocks are written and forced; then
// its header, which names the root, the leaves and the block count of the
// blocks just written, is written and forced last.  The files keep their
// formats: nothing is written that a close would not write.  Between two
// write-outs the buffer pool may still write a block early to reuse its
// buffer; the unclean-close marker (unclean.cpp) says "changed" on the
// device before any of that can happen, so a run that dies in between is
// known for what it is at the next open.
#include "engine/handles.h"
#include "platform/dosfs.h"

bool flush_database(db_handle* db) {
  // Nothing changed since the last write-out: the header is written as a
  // close always writes it, but there is nothing to wait for.
  const bool force = db->changed;
  if (force && db->data_file >= 0 && dos_commit(db->data_file) != 0) {
    db_error = db_err_data_io;
    return false;
  }
  if (db->dir_cursor) {
    pool_file* pf = db->dir_cursor->file->pf;
    if (pool_flush(pf) < 0 || (force && dos_commit(pf->file) != 0)) {
      db_error = db_err_internal;
      return false;
    }
    if (tree_flush(db->dir_cursor) < 0 || (force && dos_commit(pf->file) != 0)) {
      db_error = db_err_internal;
      return false;
    }
  }
  marker_written(db);
  return true;
}

int16_t db_flush(db_handle* db) {
  db_error = db_ok;
  if (!db_valid(db)) return -1;
  if (!flush_database(db)) return -1;
  return 1;
}
