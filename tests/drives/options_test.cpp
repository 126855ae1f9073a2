// The platform's command-line options: the drive map, the printer target,
// --dir listings, --help, --version and refused options.
#include <unistd.h>

#include "drives/drives_test_util.h"
#include "platform/dosfs.h"
#include "platform/drives.h"
#include "support/words.h"
#include "platform/platform.h"

namespace {

// The tests read rc as follows: -1 when the options only set things up, 0 when a listing, the help
// or the version was the whole job, 1 when a listing failed, 2 for a usage error.
struct run_result {
  int rc;
  std::string out, err;
};

run_result run_options(std::vector<std::string> args) {
  args.insert(args.begin(), "korvel");
  std::vector<char*> argv = argv_of(args);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  int rc = platform_options(static_cast<int>(args.size()), argv.data());
  run_result r{rc, testing::internal::GetCapturedStdout(), testing::internal::GetCapturedStderr()};
  return r;
}

// Runs the test from inside the scratch directory, as a user starts
// korvel in a directory, and goes back afterwards.
struct started_in {
  std::string previous;
  explicit started_in(const std::string& dir) {
    char buffer[4096];
    previous = getcwd(buffer, sizeof buffer) ? buffer : "/";
    EXPECT_EQ(chdir(dir.c_str()), 0);
    // The reset comes after the chdir, so that a default taken from the current directory is taken
    // from dir.
    drives_reset();
  }
  // A started_in declared after its scratch_dir is destroyed first, so the process has left the
  // directory before the scratch_dir goes.
  ~started_in() {
    EXPECT_EQ(chdir(previous.c_str()), 0);
    drives_reset();
  }
};

}  // namespace

TEST(Options, DirListsWhatFindFirstReturns) {
  scratch_dir dir;
  std::string image = dir.file("disk.img");
  ASSERT_EQ(make_floppy(image,
                        {{.path = "HELLO.TXT", .time = "1991-03-14 10:22:30", .attributes = "+r", .content = "hello"}},
                        {.kilobytes = 720, .label = "OPTIONS"}),
            "");
  run_result r = run_options({"--drive", "a:=" + image, "--dir", "A:\\*.TXT"});
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.out, "HELLO.TXT\t21\t1991-03-14\t10:22:30\t5\nfree\t729088\n");

  // The label comes with every bit of the mask; --drive=X:=PATH works too.
  r = run_options({"--drive=B:=" + image, "--dir=B:\\OPT*"});
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.out.substr(0, 11), "OPTIONS\t08\t");
  // Nothing matching is not an error; a missing directory is.
  r = run_options({"--drive", "A:=" + image, "--dir", "A:\\*.BAS"});
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.out, "free\t729088\n");
  r = run_options({"--drive", "A:=" + image, "--dir", "A:\\NODIR\\*.*"});
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.err.find("Path not found"), std::string::npos);
  // A drive whose path is not there is refused at start, with the path
  // and the host's reason.
  r = run_options({"--drive", "A:=" + dir.file("none.img"), "--dir", "A:\\*.*"});
  EXPECT_EQ(r.rc, 2);
  EXPECT_EQ(r.err, "korvel: --drive A:=" + dir.file("none.img") + ": No such file or directory\n");
}

TEST(Options, DriveMapPrinterHelpVersion) {
  scratch_dir dir;
  started_in start(dir.path);
  run_result r = run_options({});
  EXPECT_EQ(r.rc, -1);
  EXPECT_EQ(platform_printer_target(), dir.path + "/KORVEL.PRN");
  EXPECT_EQ(dos_logical_drives(), 3);

  r = run_options({"--drive", "F:=" + dir.path, "--printer", "|lp -o raw"});
  EXPECT_EQ(r.rc, -1);
  EXPECT_EQ(platform_printer_target(), "|lp -o raw");
  // The count runs up to the highest mapped letter, F being the sixth, although D: and E: are not
  // mapped here.
  EXPECT_EQ(dos_logical_drives(), 6);
  write_host_file(dir.file("X.TXT"), "x");
  EXPECT_EQ(dos_read_all("F:\\X.TXT"), "x");

  r = run_options({"--drive", "A:=disk.img", "--help"});
  EXPECT_EQ(r.rc, 0);
  EXPECT_NE(r.out.find("Usage: korvel"), std::string::npos);
  // disk.img was given as a relative path and is shown joined to the current directory.
  EXPECT_NE(r.out.find("A: = " + dir.path + "/disk.img (not ready)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("C: = " + dir.path + " (directory)"), std::string::npos) << r.out;

  r = run_options({"--version"});
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.out.rfind("korvel ", 0), 0u);
  platform_set_printer_target("");
}

TEST(Options, RefusedOptions) {
  scratch_dir dir;
  std::vector<std::vector<std::string>> cases = {
      {"--frobnicate"}, {"stray"},          {"--drive"},         {"--drive", "A=x"}, {"--drive", "1:=x"},
      {"--drive", "A:="}, {"--printer"},    {"--printer", ""},   {"--dir"},
  };
  for (const auto& args : cases) {
    run_result r = run_options(args);
    EXPECT_EQ(r.rc, 2) << args[0];
    EXPECT_FALSE(r.err.empty()) << args[0];
    EXPECT_TRUE(r.out.empty()) << args[0];
  }
}

TEST(Options, EmptyDirPatternIsAUsageError) {
  // An empty value must be caught in both spellings, as an argument of its own and after the
  // equals sign.
  for (std::vector<std::string> args : {std::vector<std::string>{"--dir", ""}, {"--dir="}}) {
    run_result r = run_options(args);
    EXPECT_EQ(r.rc, 2);
    EXPECT_EQ(r.out, "");  // no free-space line for nothing
    EXPECT_NE(r.err.find("--dir needs a PATTERN"), std::string::npos) << r.err;
  }
}
