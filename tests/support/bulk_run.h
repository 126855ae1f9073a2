// `korvel catalogue` and shell commands for the tests that catalogue
// collections of images (tests/bulk/, tests/images/).
//
//   bulk_result r = run_bulk(dir, {"--tray", "1", "--first", "1", "disks"});
//   EXPECT_EQ(r.status, 0) << r.err;
//
// The run is `korvel catalogue ARGS` in dir (the data directory is dir:
// KORVEL.DB there); its standard output and error come back whole.
#pragma once
#include <string>
#include <vector>

#include "support/run_korvel.h"

struct bulk_result {
  int status = -1;
  std::string out, err;
};
bulk_result run_bulk(const temp_dir& dir, const std::vector<std::string>& args);
// Runs `korvel SUBCOMMAND ARGS` in dir (run_bulk is "catalogue").
bulk_result run_subcommand(const temp_dir& dir, const std::string& subcommand,
                           const std::vector<std::string>& args);

// Runs a shell command with MTOOLS_SKIP_CHECK=1, TZ=UTC and LC_ALL=C; its
// exit status, and what it printed (standard output and error) in *out.
int shell(const std::string& command, std::string* out = nullptr);

// The words, each quoted for /bin/sh, each after a blank.
std::string quoted_list(const std::vector<std::string>& words);
