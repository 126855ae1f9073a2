// The image catalogue's tests: diskette images made in the test (through
// the shared image maker), catalogued with `korvel catalogue`, and the
// image catalogue read back with korvel-db.
#pragma once
#include <string>
#include <vector>

#include "support/bulk_run.h"
#include "support/catalogue_tool.h"
#include "support/floppy.h"
#include "support/run_korvel.h"

// A 1.44 MB image at dir/name labelled `label`, holding one file per
// (name, content) pair, all at one fixed time.  Fails the test on error.
void make_image(const temp_dir& dir, const std::string& name, const std::string& label,
                const std::vector<std::pair<std::string, std::string>>& files);

// `korvel-db images` (with --missing) on dir's catalogue: each line's
// fields.  The tool's exit status in *status.
std::vector<std::vector<std::string>> image_lines(const temp_dir& dir, bool missing = false,
                                                  int* status = nullptr);
// The image catalogue's records (korvel-db dump KORVELIM): 11 fields each.
std::vector<std::vector<std::string>> image_records(const temp_dir& dir);
// `korvel-db check` on the catalogue: its status, output and error in *out.
int check_both(const temp_dir& dir, std::string* out = nullptr);

// The SHA-256 (sha256sum) and CRC-32 (from gzip's trailer) of a host file
// or of bytes, in lower-case hex.
std::string sha256_of_file(const std::string& path);
std::string sha256_of(const temp_dir& dir, const std::string& bytes);
std::string crc32_of_file(const std::string& path);

// Splits at TABs.
std::vector<std::string> tab_fields(const std::string& line);

// Columns of image_records.
enum image_column { i_tray, i_diskno, i_kind, i_path, i_member, i_size, i_sha256, i_crc32, i_time, i_filename, i_mark };
// Columns of image_lines.
enum image_line { l_tray, l_disk, l_path, l_size, l_crc32, l_sha256, l_time, l_why };
