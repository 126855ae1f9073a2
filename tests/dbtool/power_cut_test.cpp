// A power cut at any moment of the crash tests' run (crash_run.h) loses
// nothing that was written out and keeps nothing that was not: whatever
// part of the writes since each file's last force reached the device,
// korvel-db check (through db_recover) rolls the files back to exactly
// those of the last write-out that had returned, or, inside a write-out,
// of the one under way.
//
// The model itself is checked on a few file changes made by hand.  Each
// case of the run itself runs the sequence in a child with the file services' device
// log on, killed just before its n-th file change (n spread over the run
// and around every write-out, pools of 4 and 1024 buffers); the log gives
// the files a power cut there could leave (power_cut.h): none of the
// unforced changes, all of them, and a few random subsets.  Each is put in
// a fresh directory and checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "dbtool/crash_run.h"
#include "dbtool/dbtool_support.h"
#include "dbtool/power_cut.h"
#include "platform/dosfs.h"
#include "platform/dosfs_fault.h"
#include "platform/drives.h"

namespace {

namespace fs = std::filesystem;

// The seeds of the random cuts of each moment.
constexpr uint32_t seeds = 3;

// A file forced once, then changed (a write across a page boundary, a
// size change, a rename, a write through the renamed file's handle), a
// new file never forced, and one deleted while open: none, all, and
// subsets that take the two pages of one write apart and leave the new
// file there or not.
TEST(PowerCut, DeviceLogKeepsTheForcedBytesAndMayLoseTheRest) {
  scratch_dir dir;
  const std::string log = dir / "DEVICE.LOG";
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (chdir(dir.path.c_str()) != 0) _exit(2);
    drives_reset();
    if (!dos_fault_log_device(log.c_str())) _exit(3);
    const std::string a(5000, 'a'), b(200, 'b');
    int h = dos_create("A.DAT", 0);
    bool ok = h >= 0 && dos_write(h, a.data(), 5000) == 5000 && dos_commit(h) == 0 &&
              dos_seek(h, 4000, 0) == 4000 && dos_write(h, b.data(), 200) == 200 && dos_set_size(h, 6000) == 0 &&
              dos_rename("A.DAT", "C.DAT") == 0 && dos_seek(h, 0, 0) == 0 && dos_write(h, "z", 1) == 1;
    int g = dos_create("B.DAT", 0);
    ok = ok && g >= 0 && dos_write(g, "new", 3) == 3;
    // Deleted while open: what its handle still writes is seen by no one.
    int d = dos_create("D.DAT", 0);
    ok = ok && d >= 0 && dos_write(d, "gone", 4) == 4 && dos_delete("D.DAT") == 0 && dos_write(d, "more", 4) == 4 &&
         dos_commit(d) == 0;
    _exit(ok ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  device_state device;
  std::string error;
  ASSERT_TRUE(read_device_log(log, device, error)) << error;
  const std::string host = fs::canonical(dir.path).string();
  const std::string c = host + "/C.DAT", b = host + "/B.DAT";

  EXPECT_EQ(files_after_cut(device, power_cut::none), (std::map<std::string, std::string>{{c, std::string(5000, 'a')}}));
  const std::string all = "z" + std::string(3999, 'a') + std::string(200, 'b') + std::string(800, 'a') +
                          std::string(1000, '\0');
  EXPECT_EQ(files_after_cut(device, power_cut::all), (std::map<std::string, std::string>{{c, all}, {b, "new"}}));
  bool new_missing = false, new_there = false, write_split = false;
  for (uint32_t seed = 0; seed < 64; ++seed) {
    const auto files = files_after_cut(device, power_cut::some, seed);
    EXPECT_EQ(files, files_after_cut(device, power_cut::some, seed)) << "seed " << seed;
    (files.count(b) ? new_there : new_missing) = true;
    ASSERT_EQ(files.count(c), 1u);
    const std::string& got = files.at(c);
    ASSERT_GE(got.size(), 5000u);
    // The write of 200 bytes at 4000 falls in two pages: either may be there.
    if ((got[4095] == 'b') != (got[4096] == 'b')) write_split = true;
    // The forced bytes outside the later writes are always there.
    EXPECT_EQ(got.substr(1, 3999), std::string(3999, 'a')) << "seed " << seed;
  }
  EXPECT_TRUE(new_missing && new_there && write_split);
}

class PowerCut : public ::testing::TestWithParam<int16_t> {};

TEST_P(PowerCut, CutAtAnyChangeComesBackToTheLastWriteOut) {
  const int16_t buffers = GetParam();
  scratch_dir reference;
  run_child(reference, buffers, 0, true);
  const std::vector<written_state> states = kept_states(reference);
  const int64_t total = kept_total(reference);
  ASSERT_GE(states.size(), 8u);

  int uncertain = 0;  // moments whose cuts differ from what a kill leaves
  for (int64_t n : crash_moments(states, total)) {
    SCOPED_TRACE("cut before change " + std::to_string(n) + " of " + std::to_string(total));
    scratch_dir dir;
    const std::string log = dir / "DEVICE.LOG";
    run_child(dir, buffers, n, false, log);
    if (HasFatalFailure()) return;
    device_state device;
    std::string error;
    ASSERT_TRUE(read_device_log(log, device, error)) << error;
    const std::vector<std::size_t> right = states_after_crash(states, n);
    const std::string host_dir = fs::canonical(dir.path).string();
    // Each set of files once: near a write-out's end the cuts often agree.
    std::vector<std::map<std::string, std::string>> checked;
    for (uint32_t cut = 0; cut < 2 + seeds; ++cut) {
      const power_cut kind = cut == 0 ? power_cut::none : cut == 1 ? power_cut::all : power_cut::some;
      SCOPED_TRACE(cut == 0 ? std::string("none of the unforced changes")
                   : cut == 1 ? std::string("all of them")
                              : "the subset of seed " + std::to_string(cut));
      std::map<std::string, std::string> files = files_after_cut(device, kind, cut);
      if (std::find(checked.begin(), checked.end(), files) != checked.end()) continue;
      checked.push_back(files);
      if (cut == 1) ++uncertain;  // all of them differs from none of them
      scratch_dir after;
      for (const auto& [path, content] : files) {
        const fs::path p(path);
        ASSERT_EQ(p.parent_path().string(), host_dir) << path;
        const std::string name = p.filename().string();
        ASSERT_TRUE(name == "CAT.DB" || name == "CAT.IDX" || name == "CAT.JNL" || name == "CAT.OPN" ||
                    name == "CAT.LCK")
            << name;
        spit(after / name, content);
      }
      tool_run check = run_tool({"check", after / "CAT"});
      EXPECT_EQ(check.code, 0) << check.out << check.err;
      const std::string data = slurp(after / "CAT.DB"), index = slurp(after / "CAT.IDX");
      bool found = false;
      for (std::size_t k : right) found = found || (data == states[k].data && index == states[k].index);
      EXPECT_TRUE(found) << "the files are not those of write-out " << right[0]
                         << (right.size() > 1 ? " or of the one under way" : "");
      EXPECT_FALSE(fs::exists(after / "CAT.JNL"));
    }
  }
  // Cuts that leave what a kill leaves prove nothing of the forces.
  EXPECT_GT(uncertain, 0);
}

INSTANTIATE_TEST_SUITE_P(Pools, PowerCut, ::testing::Values(4, 1024),
                         [](const ::testing::TestParamInfo<int16_t>& i) {
                           return "Buffers" + std::to_string(i.param);
                         });

}  // namespace
