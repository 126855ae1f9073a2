// korvel-print: a printer stream (a KORVEL.PRN file, or standard input)
// rendered to PDF or PNG pages as the dot-matrix printer of its printer
// type would have printed it.  A thin command over the renderer
// (render/render_files.h): this file holds the help text, the arguments
// and the messages.
//
// Exit status: 0 when the pages are written (or there was nothing to
// print), 1 when the input cannot be read, the output cannot be written,
// a PNG output would take more pages than --max-pages or --strict met
// something it does not know, 2 for a usage error.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "korvel-print/korvl_ini.h"
#include "platform/system_paper.h"
#include "platform/version.h"
#include "render/render_files.h"

namespace {

// Turns the command line into render options, an input and an output, hands them to render_file,
// and reports the result on standard error. Arguments are read first in one pass; only then are
// the printer type, the paper and the output name filled in where none was given, because the
// defaults depend on what the pass found. The output's name decides the format. Mistakes in the
// arguments return 2 through usage before anything is rendered, failures of the rendering return
// 1, and skipped or dropped input is only a warning.
const char* const help_text =
    "Usage: korvel-print [--type N] [--paper PAPER] [-o OUT.pdf|OUT.png]\n"
    "                    [--max-pages N] [--strict] [FILE]\n"
    "\n"
    "Renders a Korvel printer stream -- a KORVEL.PRN file, or standard input\n"
    "when FILE is absent or '-' -- to pages, laid out as the dot-matrix printer\n"
    "would have printed them: 10 characters per inch, 17 condensed, 5\n"
    "double-wide, bold and underline, 6 lines per inch, code page 437 (box\n"
    "drawing, accents) in a monospace font.\n"
    "\n"
    "  --type N     the printer type of the stream, 0-3 as in korvl.ini:\n"
    "               0 Epson Compatible, 1 Brother M-1409, 2 Tandy DMP200,\n"
    "               3 Toshiba P321/351.  Default: the type that korvl.ini in\n"
    "               the current directory names, else 0.\n"
    "  --paper PAPER\n"
    "               letter: 66 lines a page, a form feed starts a new page;\n"
    "               a4: the same lines and margins on A4; labels: one 3.5 x 1\n"
    "               inch label per six lines, as many to a letter sheet as\n"
    "               fit, with cut marks.  Default: the system's paper size\n"
    "               (PAPERSIZE, /etc/papersize), a4 when that is A4, else\n"
    "               letter.\n"
    "  -o OUT, --output OUT\n"
    "               the output: OUT.pdf, or OUT.png for one image a page\n"
    "               (OUT-1.png, OUT-2.png ... when there are several); '-'\n"
    "               writes a PDF to standard output.  Default: FILE with\n"
    "               the extension .pdf, or standard output for a stream read\n"
    "               from standard input.\n"
    "  --max-pages N\n"
    "               PNG: a stream of more than N pages is refused before any\n"
    "               page is drawn (default 1000).\n"
    "  --strict     fail on an unknown escape sequence or control byte, or a\n"
    "               sequence cut off at the end, instead of skipping it.\n"
    "  --help       show this text.\n"
    "  --version    show the version and the commit it was built from.\n"
    "\n"
    "Unknown escape sequences and control bytes are skipped and counted, never\n"
    "printed.  A stream that prints nothing writes no file.\n";

constexpr int64_t default_max_pages = 1000;
// Ten digits long, which is also the longest text parse_page_count accepts; the two limits and the
// --max-pages message go together.
constexpr int64_t max_pages_ceiling = 1000000000;

int usage(const char* text) {
  std::fprintf(stderr, "korvel-print: %s\nTry 'korvel-print --help'.\n", text);
  return 2;
}

// Only s is folded to lower case, and only its ASCII letters, so suffix must be given in lower
// case: "OUT.PDF" matches ".pdf".
bool ends_with_ci(const std::string& s, const char* suffix) {
  std::size_t n = std::strlen(suffix);
  if (s.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    char c = s[s.size() - n + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

// FILE with its extension replaced by .pdf.
std::string default_output(const std::string& input) {
  std::size_t slash = input.rfind('/');
  std::size_t dot = input.rfind('.');
  std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  // A dot counts as the start of an extension only after the first character of the base name:
  // "out/KORVEL.PRN" gives "out/KORVEL.pdf", but "a.b/prn" gives "a.b/prn.pdf" and ".prn" gives
  // ".prn.pdf".
  if (dot == std::string::npos || dot <= base) return input + ".pdf";
  return input.substr(0, dot) + ".pdf";
}

std::string plural(long long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A page count of 1 to max_pages_ceiling in decimal; false for anything else.
bool parse_page_count(const char* text, int64_t& count) {
  // Ten digits stay below 10^10, so the sum cannot overflow an int64_t before the range is
  // checked. Null is what value() gives when the option is the last argument.
  if (!text || !*text || std::strlen(text) > 10) return false;
  int64_t n = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    n = n * 10 + (*p - '0');
  }
  if (n < 1 || n > max_pages_ceiling) return false;
  // Written only on success, so a refused text leaves the caller's count as it was.
  count = n;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  render_options options;
  options.max_pages = default_max_pages;
  bool type_given = false, paper_given = false;
  std::string input = "-", output;
  bool input_given = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // The value after an option, or nullptr when there is none.
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    // Help and version act as soon as they are reached: a bad option before them is still a usage
    // error, and arguments after them are not looked at.
    if (arg == "--help" || arg == "-h") {
      std::fputs(help_text, stdout);
      return 0;
    } else if (arg == "--version") {
      std::printf("korvel-print %s\ncommit %s\n", korvel_version(), korvel_commit());
      return 0;
    } else if (arg == "--max-pages" || arg.rfind("--max-pages=", 0) == 0) {
      // 12 is the length of "--max-pages=", so "--max-pages=50" leaves "50". The offsets in the
      // branches below are made the same way and must follow any change of an option's name.
      const char* v = arg == "--max-pages" ? value() : argv[i] + 12;
      if (!parse_page_count(v, options.max_pages))
        return usage("--max-pages wants a page count from 1 to 1000000000");
    } else if (arg == "--type" || arg.rfind("--type=", 0) == 0) {
      const char* v = arg == "--type" ? value() : argv[i] + 7;
      // Exactly one character is taken, so "02" is refused although its value is in range.
      if (!v || std::strlen(v) != 1 || v[0] < '0' || v[0] > '3')
        return usage("--type wants a printer type 0-3");
      options.type = v[0] - '0';
      type_given = true;
    } else if (arg == "--paper" || arg.rfind("--paper=", 0) == 0) {
      const char* v = arg == "--paper" ? value() : argv[i] + 8;
      if (!v || !paper_from_name(v, options.paper))
        return usage("--paper wants letter, a4 or labels");
      paper_given = true;
    } else if (arg == "-o" || arg == "--output" || arg.rfind("--output=", 0) == 0) {
      // The value may be joined only to the long form; "-oOUT.pdf" matches no branch and ends as
      // an unknown option.
      const char* v = arg.rfind("--output=", 0) == 0 ? argv[i] + 9 : value();
      if (!v || !*v) return usage("-o wants a file name");
      output = v;
    } else if (arg == "--strict") {
      options.strict = true;
    } else if (arg == "-" || arg.empty() || arg[0] != '-') {
      // A lone "-" names standard input, so it must not fall through to the unknown options.
      // input_given is kept apart from input because an explicit "-" looks the same as the
      // default, and a second stream is refused after it too.
      if (input_given) return usage("one stream at a time");
      input = arg;
      input_given = true;
    } else {
      return usage(("unknown option '" + arg + "'").c_str());
    }
  }
  // The result is ignored because a settings file that cannot be read means type 0, which is a
  // valid default.
  if (!type_given) printer_type_of_settings_file("korvl.ini", options.type);
  if (!paper_given) paper_from_name(system_paper().c_str(), options.paper);

  if (output.empty()) {
    if (input == "-") {
      // Only the default is refused on a terminal; an explicit "-o -" is taken at its word.
      if (isatty(STDOUT_FILENO)) return usage("give -o OUT.pdf (standard output is a terminal)");
      output = "-";
    } else {
      output = default_output(input);
      // An input "x.pdf" would get itself as its default output and be overwritten by its own
      // rendering.
      if (output == input) return usage("give -o: the stream's own name ends in .pdf");
    }
  }
  // "-" has no extension to go by, so standard output always gets a PDF.
  if (output == "-" || ends_with_ci(output, ".pdf")) {
    options.format = render_format::pdf;
  } else if (ends_with_ci(output, ".png")) {
    options.format = render_format::png;
  } else {
    return usage("-o wants a name ending in .pdf or .png");
  }

  render_file_result r = render_file(input, output, options);
  const char* name = input == "-" ? "standard input" : input.c_str();
  // Tested before ok so that this refusal gets its own message with both counts.
  if (r.too_many_pages) {
    std::fprintf(stderr, "korvel-print: %s: %lld pages, more than --max-pages %lld; no page was written\n",
                 name, static_cast<long long>(r.report.pages), static_cast<long long>(options.max_pages));
    return 1;
  }
  // The input's name goes in front of the message only when neither error nor output_failed is
  // set; otherwise the message is printed by itself.
  if (!r.ok) {
    std::fprintf(stderr, "korvel-print: %s%s%s\n", r.error || r.output_failed ? "" : name,
                 r.error || r.output_failed ? "" : ": ", r.message.c_str());
    return 1;
  }
  // From here on the rendering has succeeded: several of these notes can appear for one stream,
  // and none changes the exit status.
  const render_report& rep = r.report;
  if (rep.unknown_escapes)
    std::fprintf(stderr, "korvel-print: %s: %s skipped\n", name,
                 plural(rep.unknown_escapes, "unknown escape sequence", "unknown escape sequences").c_str());
  if (rep.unknown_controls)
    std::fprintf(stderr, "korvel-print: %s: %s skipped\n", name,
                 plural(rep.unknown_controls, "unknown control byte", "unknown control bytes").c_str());
  if (rep.truncated)
    std::fprintf(stderr, "korvel-print: %s: the stream ends inside an escape sequence\n", name);
  if (rep.dropped_cells)
    std::fprintf(stderr, "korvel-print: %s: %s overprinted past a page's limit, not printed\n", name,
                 plural(rep.dropped_cells, "character", "characters").c_str());
  // A stream without pages is a success, so the note is the only sign that no file was made.
  if (rep.pages == 0)
    std::fprintf(stderr, "korvel-print: %s: nothing to print (no file written)\n", name);
  return 0;
}
