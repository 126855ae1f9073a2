/*
 * Runs the key script in the KEYS environment variable against a two-file image and prints the
 * exit code, screens and catalogue for reading, with no expectations on the result.
 */
#include <gtest/gtest.h>
#include "cataloguing/fixture.h"
#include "cataloguing/pieces.h"
#include <cstdlib>
TEST(Debug, Run) {
  temp_dir dir;
  std::string image = make_image(dir, "work.img", "WORKDISK", {{"A.TXT", 5}, {"B.TXT", 5}});
  const char* keys = std::getenv("KEYS");
  std::vector<std::string> pieces;
  std::string k = keys ? keys : "";
  size_t s = 0;
  // Splits at each '|', keeping empty pieces: "a||b" gives "a", "" and "b", and an unset KEYS
  // gives one empty piece.
  for (;;) { size_t b = k.find('|', s); pieces.push_back(k.substr(s, b == std::string::npos ? b : b - s)); if (b == std::string::npos) break; s = b + 1; }
  korvel_run r = run_pieces(dir, image, pieces);
  std::printf("exit %d\n", r.exit_code);
  for (auto& [n, sc] : r.snaps) std::printf("---- %s\n%s\n", n.c_str(), sc.text.c_str());
  std::printf("---- final\n%s\nERR %s\n", r.final_screen.text.c_str(), r.err.c_str());
  system(("cp " + dir.path + "/KORVEL.* /tmp/kdb/; ls -la " + dir.path + "; " KORVEL_BINARY_DIR "/korvel-db dump " + dir.path + "/KORVEL --index Idex1").c_str());
}
