// Benchmark of Thumb thru on a large catalogue, through the real program
// on a pseudo-terminal.
//
//   bench_browse_bench [RECORDS]     (default 100,000)
//
// Builds a catalogue of RECORDS records with korvel-db (diskettes of one
// disk record and 19 file records each: 50 categories, 80 subjects, file
// names that recur on many diskettes), starts korvel in its directory and,
// in each of the four modes, times
//   lookup  from the Enter that ends the key to the last byte of the record
//           shown (exact matches, a different diskette each round)
//   next    one N in the command loop
// and, for the record, the time from the menu's hot letter to the key
// prompt (the catalogue is counted by a walk of Idex1 first)
// and counts the bytes sent for each, next to the bytes of a full repaint
// of the same screen (the program paints everything again after SIGWINCH).
// Goal: every step drawn within one frame (16 ms) and only the cells that
// changed sent.  Exits with 1 when a step sends as much as a full repaint.
//
// Timings mean something only in a Release build without sanitizers; the
// byte counts are the same in every build.  The clock in the bottom
// window writes a few bytes every second: a round that caught one shows in
// the largest figure, which is why the median and the largest are given.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pty_program.h"

using namespace pty_bench;

namespace {

constexpr int files_per_disk = 19;

struct disk {
  std::string diskno, tray, title, category, subject, first_file;
};

disk disk_of(int d) {
  char buffer[64];
  disk k;
  k.diskno = std::to_string(d % 999 + 1);
  k.tray = std::to_string(d / 999 + 1);
  k.title = "Diskette " + std::to_string(d);
  std::snprintf(buffer, sizeof buffer, "CAT%02d", d % 50);
  k.category = buffer;
  std::snprintf(buffer, sizeof buffer, "SUB%02d", d % 80);
  k.subject = buffer;
  return k;
}

std::string file_name(int d, int j) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "F%05ld.TXT", (static_cast<long>(d) * files_per_disk + j) * 7919 % 30000);
  return buffer;
}

std::string line(const std::vector<std::string>& values) {
  std::string out;
  for (std::size_t i = 0; i < values.size(); ++i) out += (i ? "\t" : "") + values[i];
  return out + "\n";
}

// Creates dir/KORVEL with `disks` diskettes.
bool make_catalogue(const std::string& tool, const std::string& dir, int disks) {
  std::string path = dir + "/KORVEL";
  if (std::system(("'" + tool + "' create-catalogue '" + path + "' >/dev/null").c_str()) != 0)
    return false;
  FILE* add = ::popen(("'" + tool + "' add '" + path + "'").c_str(), "w");
  if (!add) return false;
  for (int d = 0; d < disks; ++d) {
    disk k = disk_of(d);
    std::string text = line({k.diskno, k.tray, k.title, k.category, k.subject, "03", "14", "15",
                             "VOL" + std::to_string(d), "19", "0", "123456", "1000000", "", "", "",
                             "", "", "", "", "", "", "01/02/24", "A diskette of the benchmark", "",
                             "H", "D"});
    for (int j = 0; j < files_per_disk; ++j)
      text += line({k.diskno, k.tray, "", "", "", "", "", "", "", "", "", "", "", file_name(d, j),
                    "File", "03/07/91", "01:05 pm", "00001234", "", "", "", "*", "", "", "", "",
                    "R"});
    std::fputs(text.c_str(), add);
  }
  return ::pclose(add) == 0;
}

struct mode_case {
  const char* name;
  char letter;           // hot letter in the Item Selection Criteria menu
  const char* prompt;    // the key prompt's status text
};

const mode_case modes[] = {
    {"disk and tray", 'd', "Enter 'DISK NUMBER'"},
    {"category", 'c', "Enter 'CATEGORY'"},
    {"subject", 's', "Enter 'SUBJECT'"},
    {"file name", 'f', "Enter 'FILENAME'"},
};

// Writes text and lets the answer go by.
void type(program& p, const std::string& text) {
  p.drain();
  if (::write(p.master, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return;
  p.collect(clock_type::now());
}

}  // namespace

int main(int argc, char** argv) {
  const int records = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int disks = std::max(1, records / (files_per_disk + 1));
  const std::string binary = KORVEL_BINARY_DIR "/korvel";
  const std::string tool = KORVEL_BINARY_DIR "/korvel-db";
  const int rounds = 7;

  char tmpl[] = "/tmp/korvel-browse-bench-XXXXXX";
  if (!::mkdtemp(tmpl)) return 2;
  const std::string dir = tmpl;
  std::printf("making a catalogue of %d records (%d diskettes) ...\n", disks * (files_per_disk + 1),
              disks);
  std::fflush(stdout);
  if (!make_catalogue(tool, dir, disks)) {
    std::fprintf(stderr, "korvel-db could not make the catalogue\n");
    return 2;
  }

  bool small = true;
  {
    program p;
    if (!p.start(binary, dir)) return 2;
    if (p.until("UIT To DOS", clock_type::now()).text.find("UIT To DOS") == std::string::npos) {
      std::fprintf(stderr, "no main menu\n");
      return 2;
    }
    type(p, "t");
    std::printf("korvel on a pseudo-terminal, 80 x 25, TERM=xterm; %d rounds per mode\n", rounds);
    std::printf("  %-14s %9s %10s %10s %8s %10s %10s %8s %8s\n", "mode", "enter ms", "lookup ms",
                "(largest)", "bytes", "next ms", "(largest)", "bytes", "repaint");
    for (const mode_case& m : modes) {
      figures lookup, next, enter;
      long repaint = 0;
      for (int round = 0; round < rounds; ++round) {
        // Into the mode: the catalogue is counted first (the walk of
        // Idex1), then the key prompt comes.
        const auto t0 = clock_type::now();
        if (::write(p.master, &m.letter, 1) != 1) return 2;
        answer entered = p.until(m.prompt, t0, 60000);
        enter.add(entered);
        if (entered.text.find(m.prompt) == std::string::npos) {
          std::fprintf(stderr, "no key prompt in mode %s\n", m.name);
          return 2;
        }
        int d = (round * 1237 + 11) % disks;
        disk k = disk_of(d);
        std::string key, expected;
        switch (m.letter) {
          case 'd':
            type(p, k.diskno + "\r");
            key = k.tray;
            expected = k.title;
            break;
          case 'c':
            key = k.category;
            expected = k.category;
            break;
          case 's':
            key = k.subject;
            expected = k.subject;
            break;
          default:
            key = file_name(d, 3);
            expected = key;
            break;
        }
        type(p, key);
        answer shown = p.key("\r");
        if (shown.text.find(expected) == std::string::npos) {
          std::fprintf(stderr, "mode %s: %s was not shown\n", m.name, expected.c_str());
          return 2;
        }
        lookup.add(shown);
        next.add(p.key("n"));
        if (round == 0) repaint = p.repaint().bytes;
        // Esc leaves the mode; its wait for a following byte passes first.
        ::write(p.master, "\x1b", 1);
        p.until("Item Selection Criteria", clock_type::now(), 5000);
      }
      std::printf("  %-14s %9.1f %10.2f %10.2f %8ld %10.2f %10.2f %8ld %8ld\n", m.name,
                  figures::median(enter.millis), figures::median(lookup.millis),
                  *std::max_element(lookup.millis.begin(), lookup.millis.end()),
                  figures::median(lookup.bytes), figures::median(next.millis),
                  *std::max_element(next.millis.begin(), next.millis.end()),
                  figures::median(next.bytes), repaint);
      if (figures::median(next.bytes) >= repaint || figures::median(lookup.bytes) >= repaint)
        small = false;
    }
    type(p, "r");
    type(p, "q");
  }
  std::filesystem::remove_all(dir);
  std::printf("  steps send %s\n", small ? "less than a full repaint" : "AS MUCH AS A FULL REPAINT");
  return small ? 0 : 1;
}
