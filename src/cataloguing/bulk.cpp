// bulk.cpp: cataloguing a collection of images without the full-screen
// interface (see bulk.h).
//
// One diskette goes through the steps of the form, in the form's order as
// far as a run without questions allows: the field buffers are made ready
// as for a new form (clear_reading_fields), the form values are set from
// the request, the diskette is read (read_disk_statistics, set_label_date)
// -- and only an image that reads gets a disk number -- then the on-file
// look-up (find_disk_entry) decides between skipping and replacing
// (remove_disk_entry), and the records are stored by store_summary or
// detail_store_disk and detail_store_entries.  Where the form shows a
// screen, this driver shows nothing; where the form asks, the request
// answers.
//
// Device errors do not ask: the critical-error handler of a run notes the
// first one and fails the call, and an image whose reading met one is a
// failed image, named at the end with why.  A failure of the catalogue
// itself (an add, a delete, a write-out) stops the run, since every later
// image would meet it too.
#include "cataloguing/bulk.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/fields.h"
#include "catalogue/leftovers.h"
#include "cataloguing/detail.h"
#include "cataloguing/image_record.h"
#include "cataloguing/reading.h"
#include "cataloguing/store.h"
#include "dumps/dat_file.h"
#include "dumps/image_bytes.h"
#include "engine/db_lock.h"
#include "engine/engine.h"
#include "images/images.h"
#include "platform/changer.h"
#include "platform/cp437.h"
#include "platform/dosfs.h"
#include "platform/image_digest.h"
#include "platform/progress_bar.h"
#include "platform/stop_request.h"
#include "toolkit/settings.h"
#include "platform/host_files.h"

namespace {

constexpr int image_drive = 0;  // A:
// The first device error since the last reset, 0 for none (codes are
// taken as code + 1 so that write protect, code 0, counts too).
int noted_device_error = 0;

int bulk_device_error(int, int code, const char*) {
  if (noted_device_error == 0) noted_device_error = code + 1;
  return 0;  // fail the call; nobody is there to answer
}

const char* device_error_text(int code) {
  switch (code) {
    case 2: return "Drive not ready (the image cannot be opened)";
    case 4: return "Data error (the image cannot be read)";
    case 7: return "Unknown media type (not a FAT12/FAT16 diskette image)";
    case 8: return "Sector not found (the image is cut short)";
    default: return "device error";
  }
}

// Host names go to a terminal: control characters are shown as '?'.
std::string printable(const std::string& text) { return host_text_printable(text); }

struct run_state {
  progress_bar bar;
  int64_t records = 0;        // records written in this run
  int images_done = 0;        // images dealt with (stored, skipped or failed)
  int stored = 0, skipped = 0;
  std::vector<std::string> failures;
  int32_t removal_budget = INT32_MAX;
};

run_state* current_run = nullptr;

int16_t add_counted() {
  if (catalogue_store_add() != 1) return -1;
  ++current_run->records;
  return 1;
}

// One line on standard output (the bar's line is cleared first, so that
// the two never mix on one terminal).
void out_line(run_state& run, const std::string& line) {
  std::fflush(stdout);
  progress_message(run.bar, line, 1);
}

void fail_image(run_state& run, const changer_image& image, const std::string& why) {
  std::string line = printable(image.name) + ": " + printable(why);
  run.failures.push_back(line);
  progress_message(run.bar, "korvel: " + line);
}

// The engine's text and, when the host gave one, its reason (a full disk,
// a read-only file system, an I/O error): without it a full disk would
// read like damage.
std::string engine_text() {
  std::string text = db_error_text(db_error);
  const char* host = db_host_error();
  if (host && *host) text += std::string(". Reason: ") + host;
  return text;
}

std::string engine_failure(const char* doing) { return std::string(doing) + ": " + engine_text(); }

// One above the highest disk number of the tray's disk records (1 for an
// empty tray), walking the tray's part of Idex2.  -1 with db_error set.
int first_free_disk_number(const std::string& tray) {
  std::string t = tray;
  const char* key[] = {t.c_str(), "H"};
  int16_t rc = cur_find(catalogue_db, Idex2, key);
  if (rc == -1) return -1;
  int highest = 0;
  while (rc == 2 || rc == 3 || rc == 1) {
    int16_t read = catalogue_store_read(Idex2);
    if (read == -1) return -1;
    if (read != 1 || std::strcmp(fields.disktray, t.c_str()) != 0 ||
        std::strcmp(fields.header, "H") != 0)
      break;
    highest = std::max(highest, std::atoi(fields.diskno));
    rc = cur_next(catalogue_db, Idex2);
    if (rc == -1) return -1;
  }
  fields_clear();
  return highest + 1;
}

// The DATs' name of the image in the drive, or "" when they do not know
// it (or it cannot be read: reading it for the catalogue tells why).  An
// archive's image is the changer's copy in memory.
std::string dat_title(const known_dumps& dats, const changer_image& image) {
  image_digest digest;
  std::string why;
  const drive_changer* c = changer_of(image_drive);
  if (image.in_archive && c && c->data)
    digest = digest_of(c->data->data(), c->data->size());
  else if (image.in_archive || !image_digest_of(image, digest, why))
    return "";
  const dat_verdict v = dat_lookup(dats, digest);
  return v.match ? dats.names[v.match->name] : "";
}

// The form values for one image, as the form would hold them.
void set_form_values(const bulk_request& request, const changer_image& image,
                     const std::string& diskno) {
  fields_clear();
  field_set(fields.diskno, diskno.c_str());
  field_set(fields.disktray, request.tray.c_str());
  const std::string known = request.title_dats ? dat_title(*request.title_dats, image) : "";
  if (!known.empty() || request.title_from_name) {
    std::string title = cp437_from_utf8(known.empty() ? image.title : known);
    if (title.size() > 30) title.resize(30);
    field_set(fields.disktitle, title.c_str());
  }
  field_set(fields.disk_cat, request.category.c_str());
  field_set(fields.disk_sub, request.subject.c_str());
  clear_reading_fields();
}

enum class outcome { stored, skipped, failed, stop };

// Reads and stores the image in drive A: under disk number diskno.
outcome catalogue_image(const bulk_request& request, run_state& run, const changer_image& image,
                        const std::string& diskno, std::string& why) {
  std::string problem = changer_problem(image_drive);
  if (!problem.empty()) {
    why = problem;
    return outcome::failed;
  }
  set_form_values(request, image, diskno);
  std::snprintf(disk_filter, sizeof disk_filter, "A:\\%s", "*.*");
  noted_device_error = 0;
  read_disk_statistics();
  if (noted_device_error != 0) {
    why = device_error_text(noted_device_error - 1);
    return outcome::failed;
  }
  set_label_date();

  int16_t found = find_disk_entry();
  if (found == -1) {
    why = engine_failure("looking the diskette up");
    return outcome::stop;
  }
  if (found == 2) {
    if (!request.replace) {
      image_read_heal();
      return outcome::skipped;
    }
    catalogue_fields read = fields;
    removal r = remove_disk_entry(run.removal_budget, nullptr);
    if (r != removal::removed) {
      why = engine_failure("removing the old entry");
      return outcome::stop;
    }
    fields = read;
  }

  if (!request.detail) {
    if (store_summary(add_counted) != 1) {
      why = engine_failure("adding the disk record");
      return outcome::stop;
    }
  } else {
    if (detail_store_disk(add_counted) != 1) {
      why = engine_failure("adding the disk record");
      return outcome::stop;
    }
    detail_steps steps;
    steps.add = add_counted;
    if (detail_store_entries(steps) != 1) {
      why = engine_failure("adding a file record");
      return outcome::stop;
    }
    if (noted_device_error != 0) {
      // The records of what was read stay, as a cancelled pass keeps them.
      why = std::string(device_error_text(noted_device_error - 1)) +
            " while its files were read; the entries read so far are stored";
      return outcome::failed;
    }
  }
  return outcome::stored;
}

// Opens (or creates) the catalogue.  0, or an exit status after a message.
int open_catalogue(int16_t buffers) {
  if (!settings_load_quiet()) {
    std::fprintf(stderr, "korvel: cannot find the current directory\n");
    return bulk_no_catalogue;
  }
  if (db_init(buffers, 512) != 1) {
    std::fprintf(stderr, "korvel: %s\n", db_error_text(db_error));
    return bulk_no_catalogue;
  }
  std::string host = dos_host_name((catalogue_path + ".DB").c_str());
  // One take of the catalogue's lock from the look at its files to the
  // open: no other program makes, replaces or renames it in between.
  db_lock_scope hold(catalogue_path.c_str(), db_lock_mode::write);
  if (hold.held) {
    const std::string why = catalogue_leftover_refusal(catalogue_path);
    if (!why.empty()) {
      std::fprintf(stderr, "korvel: %s\n", printable(why).c_str());
      return bulk_no_catalogue;
    }
  }
  if (hold.held && !catalogue_data_file_exists(catalogue_path)) {
    if (catalogue_store_create(catalogue_path, nullptr) != 0) {
      std::fprintf(stderr, "korvel: cannot create the catalogue %s: %s\n", printable(host).c_str(),
                   engine_text().c_str());
      return bulk_no_catalogue;
    }
    std::fprintf(stderr, "korvel: created the catalogue %s\n", printable(host).c_str());
  }
  if (catalogue_store_open(catalogue_path) != 0) {
    int16_t code = db_error;
    std::fprintf(stderr, "korvel: cannot open the catalogue %s: %s\n", printable(host).c_str(),
                 engine_text().c_str());
    return code == db_err_locked ? bulk_in_use : bulk_no_catalogue;
  }
  // Indexes that may not match the records would take the new records
  // into a tree already out of step: the indexes are to be made again
  // first, which is the user's step to take (it rebuilds from the data
  // file, with whatever the interrupted run had half written).
  if (db_was_left_open(catalogue_db) == 2) {
    std::fprintf(stderr,
                 "korvel: the catalogue %s was left open by a program that ended in the middle of "
                 "changes, so its indexes may not match its records; make them again first "
                 "('korvel-db reindex', or Create New Index file, which korvel offers at start), "
                 "then catalogue the diskette that was being read again with --replace\n",
                 printable(host).c_str());
    catalogue_store_close();
    return bulk_no_catalogue;
  }
  return 0;
}

}  // namespace

int bulk_catalogue(const bulk_request& request) {
  changer_expansion e = changer_expand(request.paths);
  for (const std::string& note : e.notes) std::fprintf(stderr, "korvel: %s\n", printable(note).c_str());

  dos_set_critical_handler(bulk_device_error);
  int status = open_catalogue(request.buffers);
  if (status != 0) {
    db_shutdown();
    return status;
  }

  run_state run;
  current_run = &run;
  int number = request.first;
  if (number < 0) {
    number = first_free_disk_number(request.tray);
    if (number < 0) {
      std::fprintf(stderr, "korvel: reading the catalogue: %s\n", engine_text().c_str());
      catalogue_store_close();
      db_shutdown();
      return bulk_no_catalogue;
    }
  }
  char diskno[16];
  std::snprintf(diskno, sizeof diskno, "%d", number);
  diskno[3] = '\0';

  for (const std::string& problem : e.problems) run.failures.push_back(printable(problem));
  for (const std::string& problem : e.problems)
    std::fprintf(stderr, "korvel: %s\n", printable(problem).c_str());

  changer_load(image_drive, e.images);
  images_hold(catalogue_path);  // the image catalogue stays open for the run
  const std::size_t count = e.images.size();
  progress_begin(run.bar, static_cast<int64_t>(count), "images", "records");
  bool stopped = false;
  stop_requests_catch();
  std::size_t i = 0;
  for (; i < count && !stopped && stop_requested() == 0; ++i) {
    changer_insert(image_drive, i);
    // The next two images are read and digested on threads of their own
    // meanwhile (the first ones too, the first time round).
    for (std::size_t next = i == 0 ? 0 : i + 2; next <= i + 2 && next < count; ++next)
      if (!e.images[next].in_archive) image_digest_ahead(e.images[next].path);
    const changer_image& image = e.images[i];
    std::string why;
    int64_t records_before = run.records;
    outcome o = catalogue_image(request, run, image, diskno, why);
    // Every finished image reaches the disk before the next is read.
    if (o != outcome::skipped && run.records != records_before && db_flush(catalogue_db) != 1) {
      why = engine_failure("writing the catalogue out");
      o = outcome::stop;
    }
    if (std::string note = image_read_note(); !note.empty()) progress_message(run.bar, "korvel: " + printable(note));
    std::string place = std::string("disk ") + diskno + " tray " + request.tray;
    switch (o) {
      case outcome::stored:
        ++run.stored;
        out_line(run, place + ": " + printable(image.name) + " (" +
                          std::to_string(run.records - records_before) +
                          (run.records - records_before == 1 ? " record)" : " records)"));
        break;
      case outcome::skipped:
        ++run.skipped;
        out_line(run, place + ": " + printable(image.name) + " skipped: already on file");
        break;
      case outcome::failed:
        fail_image(run, image, why);
        if (run.records != records_before) {
          // Some records of it went in: it holds its disk number.
          advance_disk_number(diskno);
        }
        break;
      case outcome::stop:
        fail_image(run, image, why);
        stopped = true;
        break;
    }
    if (o == outcome::stored || o == outcome::skipped) advance_disk_number(diskno);
    ++run.images_done;
    progress_update(run.bar, run.images_done, run.records);
  }
  progress_end(run.bar);
  image_digest_ahead_stop();
  changer_load(image_drive, {});
  if (images_release() != 0) progress_message(run.bar, "korvel: " + printable(images_problem()));

  int closed = db_flush(catalogue_db);
  catalogue_store_close();
  db_shutdown();
  current_run = nullptr;
  if (closed != 1 && !stopped) {
    std::fprintf(stderr, "korvel: writing the catalogue out: %s\n", engine_text().c_str());
    return bulk_no_catalogue;
  }

  std::fprintf(stderr, "korvel: %d image%s catalogued, %d skipped, %zu failed\n", run.stored,
               run.stored == 1 ? "" : "s", run.skipped, run.failures.size());
  bool interrupted = !stopped && i < count;
  if (interrupted)
    std::fprintf(stderr, "korvel: stopped on request after the image in hand; %zu image%s not read\n",
                 count - i, count - i == 1 ? "" : "s");
  if (stopped)
    std::fprintf(stderr, "korvel: stopped after a catalogue failure; %zu image%s not read\n",
                 count - static_cast<std::size_t>(run.images_done),
                 count - static_cast<std::size_t>(run.images_done) == 1 ? "" : "s");
  if (!run.failures.empty()) {
    std::fprintf(stderr, "korvel: these images failed:\n");
    for (const std::string& line : run.failures) std::fprintf(stderr, "  %s\n", line.c_str());
  }
  if (stopped) return bulk_no_catalogue;
  if (interrupted) return bulk_interrupted;
  return run.failures.empty() ? bulk_ok : bulk_failures;
}
