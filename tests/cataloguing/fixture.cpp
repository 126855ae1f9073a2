// Fixtures of the cataloguing tests (see fixture.h).
#include "cataloguing/fixture.h"

#include "cataloguing/pieces.h"
#include "platform/headless.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {


int shell(const std::string& command, std::string* output = nullptr) {
  std::string full = "export MTOOLS_SKIP_CHECK=1 TZ=UTC; " + command + " 2>&1";
  FILE* p = popen(full.c_str(), "r");
  if (!p) return -1;
  std::string out;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  int status = pclose(p);
  if (output) *output = out;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::string make_image(const temp_dir& dir, const std::string& name, const std::string& label,
                       const std::vector<image_entry>& entries, int kilobytes) {
  std::string image = dir.file(name);
  EXPECT_EQ(make_floppy(image, entries, {.kilobytes = kilobytes, .label = label}), "");
  return image;
}

korvel_run run_with_image(const temp_dir& dir, const std::string& image, const std::string& keys,
                          std::function<void()> in_child) {
  korvel_options o;
  o.dir = dir.path;
  o.keys = keys;
  if (!image.empty()) o.args = {"--drive", "A:=" + image};
  o.in_child = std::move(in_child);
  return run_korvel(o);
}

tool_result korvel_db(const temp_dir& dir, const std::string& arguments) {
  tool_result r;
  std::string command = shell_quote(std::string(KORVEL_BINARY_DIR) + "/korvel-db") + " " + arguments;
  // The tool names the catalogue by its host path.
  std::size_t at = command.find("@");
  if (at != std::string::npos) command.replace(at, 1, shell_quote(dir.file("KORVEL")));
  r.status = shell(command, &r.out);
  return r;
}

std::vector<record> dump(const temp_dir& dir, const std::string& index) {
  tool_result r = korvel_db(dir, "dump @ --index " + index);
  EXPECT_EQ(r.status, 0) << r.out;
  std::vector<record> records;
  std::size_t start = 0;
  while (start < r.out.size()) {
    std::size_t end = r.out.find('\n', start);
    if (end == std::string::npos) end = r.out.size();
    std::string line = r.out.substr(start, end - start);
    record rec;
    std::size_t s = 0;
    for (;;) {
      std::size_t tab = line.find('\t', s);
      rec.push_back(line.substr(s, tab == std::string::npos ? std::string::npos : tab - s));
      if (tab == std::string::npos) break;
      s = tab + 1;
    }
    rec.resize(27);
    records.push_back(rec);
    start = end + 1;
  }
  return records;
}

const char* const enter_creating = "<Enter><Space>y";
const char* const leave_and_quit = "<Esc>q";

std::string form_keys(const std::string& diskno, const std::string& tray,
                      const std::string& title, const std::string& category,
                      const std::string& subject, const std::string& comment) {
  // Delete empties a field, so the typed value replaces whatever is kept.
  // Form order: disk number, tray, title, category, subject, comment.
  return "<Del>" + diskno + "<Enter><Del>" + tray + "<Enter><Del>" + title + "<Enter><Del>" +
         category + "<Enter><Del>" + subject + "<Enter><Del>" + comment + "<F1>";
}

std::string read_keys(const std::string& filter) {
  std::string keys = filter.empty() ? "<Enter>" : "<Del>" + filter + "<Enter>";
  return keys + "<Enter>y" + "n" + "y";
}

korvel_run run_pieces(const temp_dir& dir, const std::string& image,
                      const std::vector<std::string>& pieces,
                      std::function<void(std::size_t)> before) {
  std::vector<std::string> rest(pieces.begin() + (pieces.empty() ? 0 : 1), pieces.end());
  return run_with_image(dir, image, pieces.empty() ? "" : pieces.front(), [rest, before]() {
    auto next = std::make_shared<std::size_t>(0);
    headless_set_idle([rest, before, next]() {
      if (*next >= rest.size()) return false;
      if (before) before(*next + 1);
      headless_push_keys(rest[(*next)++]);
      return true;
    });
  });
}
