// Host directories as DOS directories: short names and aliases, what find
// first / find next return (dots, attributes, dates, sizes), and entries
// the host cannot show (unreadable, broken or looping links).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>

#include "drives/drives_test_util.h"
#include "platform/dosfs.h"
#include "platform/drives.h"
#include "platform/hostfs.h"

namespace {

std::vector<std::string> names_of(const std::vector<dos_entry>& entries) {
  std::vector<std::string> names;
  for (const dos_entry& e : entries) names.push_back(e.name);
  return names;
}

const dos_entry* entry_named(const std::vector<dos_entry>& entries, const std::string& name) {
  for (const dos_entry& e : entries)
    if (e.name == name) return &e;
  return nullptr;
}

// Runs check as an ordinary user (root can read everything), returning its
// result; a forked child drops to "nobody" when the tests run as root.
bool as_ordinary_user(bool (*check)(const std::string&), const std::string& arg) {
  if (geteuid() != 0) return check(arg);
  pid_t pid = fork();
  if (pid == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    _exit(check(arg) ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

TEST(ShortNames, AliasesAreStableAndUnique) {
  struct {
    std::vector<std::string> host;
    std::vector<std::string> dos;
  } cases[] = {
      {{"readme.txt", "A.B", "UTIL"}, {"README.TXT", "A.B", "UTIL"}},
      {{"Long File Name.text"}, {"LONGFI~1.TEX"}},
      {{"longfilename1.txt", "longfilename2.txt", "longfi~1.txt"}, {"LONGFI~2.TXT", "LONGFI~3.TXT", "LONGFI~1.TXT"}},
      {{".bashrc", ".config.yml"}, {"BASHRC~1", "CONFIG~1.YML"}},
      {{"README.TXT", "readme.txt"}, {"README.TXT", "README~1.TXT"}},
      {{"a+b,c.d[1]"}, {"A_B_C~1.D_1"}},
      {{"café.txt", "x y.z"}, {"CAF_~1.TXT", "XY~1.Z"}},
      {{"archive.tar.gz"}, {"ARCHIV~1.GZ"}},
      {{"file."}, {"FILE~1"}},
  };
  for (const auto& c : cases) EXPECT_EQ(hostfs_short_names(c.host), c.dos) << c.host[0];

  // An alias does not depend on unrelated names, nor on the order given.
  EXPECT_EQ(hostfs_short_names({"zzz", "Long File Name.text", "aaa long"})[1], "LONGFI~1.TEX");
  std::vector<std::string> many;
  for (int i = 0; i < 12; ++i) many.push_back("document number " + std::to_string(i + 10) + ".txt");
  std::vector<std::string> shorts = hostfs_short_names(many);
  EXPECT_EQ(shorts[0], "DOCUME~1.TXT");
  EXPECT_EQ(shorts[8], "DOCUME~9.TXT");
  EXPECT_EQ(shorts[9], "DOCUM~10.TXT");
  EXPECT_EQ(shorts[11], "DOCUM~12.TXT");
  // A number taken by a real 8.3 name is passed over, and so is each one a
  // name of the same stem took before; many names of one stem are quick.
  EXPECT_EQ(hostfs_short_names({"DOCUME~2.TXT", "document a.txt", "document b.txt", "document c.txt"}),
            (std::vector<std::string>{"DOCUME~2.TXT", "DOCUME~1.TXT", "DOCUME~3.TXT", "DOCUME~4.TXT"}));
  std::vector<std::string> lots;
  for (int i = 0; i < 20000; ++i) lots.push_back("quarterly report " + std::to_string(100000 + i) + ".text");
  std::vector<std::string> lot_shorts = hostfs_short_names(lots);
  EXPECT_EQ(lot_shorts[0], "QUARTE~1.TEX");
  EXPECT_EQ(lot_shorts[19999], "QU~20000.TEX");
}

TEST(HostListing, NamesAttributesDotsAndAliasesResolvingBack) {
  scratch_dir dir;
  setenv("TZ", "UTC", 1);
  tzset();
  mkdir(dir.file("Sub Dir").c_str(), 0777);
  write_host_file(dir.file("Sub Dir/Long File Name.text"), "long one");
  write_host_file(dir.file("Sub Dir/short.c"), "x");
  write_host_file(dir.file(".profile"), "p");
  write_host_file(dir.file("Plain.TXT"), "12345");
  struct timespec t[2] = {{668351120, 0}, {668351120, 0}};  // 1991-03-07 13:05:20 UTC
  utimensat(AT_FDCWD, dir.file("Plain.TXT").c_str(), t, 0);

  std::vector<dos_entry> root = dos_list("C:\\*.*", 0x3F);
  EXPECT_EQ(names_of(root), (std::vector<std::string>{"PROFIL~1", "PLAIN.TXT", "SUBDIR~1"}));
  const dos_entry* plain = entry_named(root, "PLAIN.TXT");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->attributes, dos_attr_archive);
  EXPECT_EQ(plain->size, 5u);
  EXPECT_EQ(plain->date, (11 << 9) | (3 << 5) | 7);
  EXPECT_EQ(plain->time, (13 << 11) | (5 << 5) | 10);
  EXPECT_EQ(entry_named(root, "PROFIL~1")->attributes, dos_attr_archive | dos_attr_hidden);
  EXPECT_EQ(entry_named(root, "SUBDIR~1")->attributes, dos_attr_directory);

  // Without the hidden and directory bits, those entries are left out.
  EXPECT_EQ(names_of(dos_list("C:\\*.*", 0)), (std::vector<std::string>{"PLAIN.TXT"}));
  // No volume label on a host directory.
  EXPECT_TRUE(dos_list("C:\\*.*", dos_attr_volume).empty());

  // A sub-directory has "." and ".." first; its long names have aliases
  // that every service accepts.
  std::vector<dos_entry> sub = dos_list("C:\\SUBDIR~1\\*.*", 0x3F);
  EXPECT_EQ(names_of(sub), (std::vector<std::string>{".", "..", "LONGFI~1.TEX", "SHORT.C"}));
  EXPECT_EQ(sub[0].attributes, dos_attr_directory);
  EXPECT_EQ(dos_read_all("C:\\SUBDIR~1\\LONGFI~1.TEX"), "long one");
  EXPECT_EQ(dos_read_all("C:\\sub dir\\long file name.text"), "long one");
  EXPECT_EQ(dos_host_path("C:\\SUBDIR~1\\LONGFI~1.TEX"), dir.file("Sub Dir/Long File Name.text"));
  EXPECT_EQ(dos_host_path("C:\\SUBDIR~1\\NONE.TXT"), "");
  ASSERT_EQ(dos_chdir("C:\\SUBDIR~1"), 0);
  std::string cwd;
  dos_get_cwd(0, cwd);
  EXPECT_EQ(cwd, "SUBDIR~1");
  EXPECT_EQ(dos_rename("LONGFI~1.TEX", "RENAMED.TXT"), 0);
  EXPECT_EQ(read_host_file(dir.file("Sub Dir/RENAMED.TXT")), "long one");
  EXPECT_EQ(dos_delete("RENAMED.TXT"), 0);
  EXPECT_EQ(names_of(dos_list("*.*", 0x3F)), (std::vector<std::string>{".", "..", "SHORT.C"}));
}

TEST(HostListing, DatesClampAndHugeSizes) {
  scratch_dir dir;
  setenv("TZ", "UTC", 1);
  tzset();
  struct {
    const char* name;
    time_t mtime;
    uint16_t date, time;
  } cases[] = {
      {"OLD.TXT", 0, (0 << 9) | (1 << 5) | 1, 0},                                      // 1970
      {"NEW.TXT", 4102444800 + 100LL * 366 * 86400, (127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29},
      {"ODD.TXT", 315532800 + 3, (0 << 9) | (1 << 5) | 1, 1},                            // 1980-01-01 00:00:03
  };
  for (const auto& c : cases) {
    write_host_file(dir.file(c.name), "");
    struct timespec t[2] = {{c.mtime, 0}, {c.mtime, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, dir.file(c.name).c_str(), t, 0), 0);
  }
  std::vector<dos_entry> all = dos_list("*.TXT", 0);
  for (const auto& c : cases) {
    const dos_entry* e = entry_named(all, c.name);
    ASSERT_NE(e, nullptr) << c.name;
    EXPECT_EQ(e->date, c.date) << c.name;
    EXPECT_EQ(e->time, c.time) << c.name;
  }
  // A sparse file above 4 GiB shows 0xFFFFFFFF.
  int fd = open(dir.file("BIG.BIN").c_str(), O_CREAT | O_WRONLY, 0666);
  ASSERT_GE(fd, 0);
  bool sparse_ok = ftruncate(fd, 5LL << 30) == 0;
  close(fd);
  if (sparse_ok) {
    std::vector<dos_entry> big = dos_list("BIG.BIN", 0);
    ASSERT_EQ(big.size(), 1u);
    EXPECT_EQ(big[0].size, 0xFFFFFFFFu);
  }
}

TEST(HostListing, LinksAndUnreadableEntries) {
  scratch_dir dir;
  write_host_file(dir.file("GOOD.TXT"), "good");
  ASSERT_EQ(symlink("LOOP2", dir.file("LOOP1").c_str()), 0);
  ASSERT_EQ(symlink("LOOP1", dir.file("LOOP2").c_str()), 0);
  ASSERT_EQ(symlink("NOWHERE", dir.file("BROKEN").c_str()), 0);
  ASSERT_EQ(symlink(".", dir.file("SELF").c_str()), 0);  // a directory that contains itself
  ASSERT_EQ(symlink("GOOD.TXT", dir.file("LINK.TXT").c_str()), 0);
  ASSERT_EQ(mkfifo(dir.file("FIFO").c_str(), 0666), 0);
  EXPECT_EQ(names_of(dos_list("*.*", 0x3F)), (std::vector<std::string>{"GOOD.TXT", "LINK.TXT", "SELF"}));
  EXPECT_EQ(dos_read_all("LINK.TXT"), "good");
  EXPECT_EQ(dos_read_all("SELF\\SELF\\SELF\\GOOD.TXT"), "good");
  EXPECT_EQ(dos_open("LOOP1", 0), -1);
  EXPECT_EQ(dos_error(), 2);
  EXPECT_EQ(dos_open("FIFO", 0), -1);  // never opened: it could block

  // Unreadable entries, seen by a user who cannot read them.
  chmod(dir.path.c_str(), 0755);
  mkdir(dir.file("LOCKED").c_str(), 0000);
  write_host_file(dir.file("SECRET.TXT"), "s");
  chmod(dir.file("SECRET.TXT").c_str(), 0000);
  EXPECT_TRUE(as_ordinary_user(
      [](const std::string&) {
        std::vector<dos_entry> all = dos_list("*.*", 0x3F);
        const dos_entry* secret = entry_named(all, "SECRET.TXT");
        const dos_entry* locked = entry_named(all, "LOCKED");
        if (!secret || !locked) return false;
        if (!(secret->attributes & dos_attr_readonly)) return false;
        if (locked->attributes != (dos_attr_directory | dos_attr_readonly)) return false;
        if (dos_open("SECRET.TXT", 0) != -1 || dos_error() != 5) return false;
        dos_find find;
        if (dos_find_first("LOCKED\\*.*", 0x3F, &find) != -1 || dos_error() != 5) return false;
        if (dos_delete("SECRET.TXT") != -1 || dos_error() != 5) return false;
        return true;
      },
      ""));
}
