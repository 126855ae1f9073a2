// Fixtures of the cataloguing tests (see fixture.h).
#include "cataloguing/fixture.h"

#include "cataloguing/pieces.h"

#include <gtest/gtest.h>


std::string make_image(const temp_dir& dir, const std::string& name, const std::string& label,
                       const std::vector<image_entry>& entries, int kilobytes) {
  std::string image = dir.file(name);
  // make_floppy gives back an error text, empty on success. EXPECT lets the function go on after a
  // failure, so the path is returned even when the image could not be made.
  EXPECT_EQ(make_floppy(image, entries, {.kilobytes = kilobytes, .label = label}), "");
  return image;
}

korvel_run run_with_image(const temp_dir& dir, const std::string& image, const std::string& keys,
                          std::function<void()> in_child) {
  korvel_options o;
  o.dir = dir.path;
  o.keys = keys;
  // With an empty image name no --drive option is passed at all.
  if (!image.empty()) o.args = {"--drive", "A:=" + image};
  o.in_child = std::move(in_child);
  return run_korvel(o);
}

std::vector<record> dump(const temp_dir& dir, const std::string& index) {
  // The index name goes into the command line unquoted, so a name with a space must bring its own
  // quotes, as "\"Physical Index\"" does.
  tool_result r = korvel_db(dir, "dump @ --index " + index);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  return catalogue_parse(r.out);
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
  // An empty filter keeps the default, giving "<Enter><Enter>yny"; "*.TXT" gives
  // "<Del>*.TXT<Enter><Enter>yny".
  std::string keys = filter.empty() ? "<Enter>" : "<Del>" + filter + "<Enter>";
  return keys + "<Enter>y" + "n" + "y";
}

korvel_run run_pieces(const temp_dir& dir, const std::string& image,
                      const std::vector<std::string>& pieces,
                      std::function<void(std::size_t)> before) {
  // The first piece is the ordinary key script and the rest come through the in_child hook;
  // front() needs the check for an empty list.
  return run_with_image(dir, image, pieces.empty() ? "" : pieces.front(), later_pieces(pieces, before));
}
