// A power cut at any moment of the crash tests' run (crash_run.h) loses
// nothing that was written out and keeps nothing that was not: whatever
// part of the writes since each file's last force reached the device,
// korvel-db check (through db_recover) rolls the files back to exactly
// those of the last write-out that had returned, or, inside a write-out,
// of the one under way.
//
// Each case runs the sequence in a child with the file services' device
// log on, killed just before its n-th file change (n spread over the run
// and around every write-out, pools of 4 and 1024 buffers); the log gives
// the files a power cut there could leave (power_cut.h): none of the
// unforced changes, all of them, and a few random subsets.  Each is put in
// a fresh directory and checked.
#include <gtest/gtest.h>

#include <filesystem>

#include "dbtool/crash_run.h"
#include "dbtool/dbtool_support.h"
#include "dbtool/power_cut.h"

namespace {

namespace fs = std::filesystem;

// The seeds of the random cuts of each moment.
constexpr uint32_t seeds = 3;

class PowerCut : public ::testing::TestWithParam<int16_t> {};

TEST_P(PowerCut, CutAtAnyChangeComesBackToTheLastWriteOut) {
  const int16_t buffers = GetParam();
  scratch_dir reference;
  run_child(reference, buffers, 0, true);
  const std::vector<written_state> states = kept_states(reference);
  const int64_t total = kept_total(reference);
  ASSERT_GE(states.size(), 8u);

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
    for (uint32_t cut = 0; cut < 2 + seeds; ++cut) {
      const power_cut kind = cut == 0 ? power_cut::none : cut == 1 ? power_cut::all : power_cut::some;
      SCOPED_TRACE(cut == 0 ? std::string("none of the unforced changes")
                   : cut == 1 ? std::string("all of them")
                              : "the subset of seed " + std::to_string(cut));
      scratch_dir after;
      for (const auto& [path, content] : files_after_cut(device, kind, cut)) {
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
}

INSTANTIATE_TEST_SUITE_P(Pools, PowerCut, ::testing::Values(4, 1024),
                         [](const ::testing::TestParamInfo<int16_t>& i) {
                           return "Buffers" + std::to_string(i.param);
                         });

}  // namespace
