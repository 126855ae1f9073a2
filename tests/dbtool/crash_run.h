// The crash tests' common run: one fixed sequence of changes to a catalogue
// (adds, deletes, updates that grow and shrink records, an index made,
// write-outs between them), run in a child process that may be killed
// before its n-th file change, and the reference run's states.
//
// The reference run goes to the end and keeps, at every write-out, the
// number of file changes made when db_flush was called and when it
// returned, and both files' bytes then.  A crash before change n (n - 1
// changes made) must leave, once rolled back, the files of the last
// write-out that had returned; a crash inside a write-out may also leave
// those of the write-out under way (it may have passed its commit point).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dbtool/dbtool_support.h"

struct written_state {
  std::string data, index;
  int64_t begun = 0;    // file changes made when db_flush was called
  int64_t changes = 0;  // and when it returned
};

// The sequence of changes, on CAT in the current directory (which is C:);
// at each write-out `at_write_out(false)` is called just before db_flush
// and `at_write_out(true)` once it returned.  False when a step failed.
bool run_changes(const std::function<void(bool returned)>& at_write_out);

// Runs the sequence in a child in `dir` with a pool of `buffers`, killed
// just before its n-th file change (n 0: never).  With keep_states the
// states at its write-outs go to STATE<k>.DB/.IDX and their change counts
// to STATES.  With a device_log path the child writes the file services'
// device log there (platform/dosfs_fault.h).
void run_child(const scratch_dir& dir, int16_t buffers, int64_t n, bool keep_states,
               const std::string& device_log = "");

// The reference run's write-outs, kept by run_child in `reference`, and
// the file changes of the whole run.
std::vector<written_state> kept_states(const scratch_dir& reference);
int64_t kept_total(const scratch_dir& reference);

// Kill points for the reference run, in order, each once: moments spread
// over the run after its first write-out, the first and the middle change
// of every write-out, its last changes and the first ones after it.
std::vector<int64_t> crash_moments(const std::vector<written_state>& states, int64_t total);

// The states a crash just before change n may leave: the last write-out
// that had returned, then the one under way, if any.
std::vector<std::size_t> states_after_crash(const std::vector<written_state>& states, int64_t n);
