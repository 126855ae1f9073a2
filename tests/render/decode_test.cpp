// Reading printer streams: every control sequence of the printer table, as
// the printer layer sends it (with its NUL), reads as its code on its own
// type; what is not in the table is skipped and counted; a stream split
// anywhere reads the same; and korvl.ini gives the printer type by the
// program's rules.
#include <gtest/gtest.h>

#include "korvel-print/korvl_ini.h"
#include "render/fixture.h"
#include "render/render.h"
#include "render/stream_decode.h"

namespace {

std::vector<stream_token> tokens(int type, const std::string& bytes) {
  stream_grammar g = stream_grammar_for(type);
  std::vector<stream_token> out;
  std::string_view rest(bytes);
  while (!rest.empty()) {
    stream_token t;
    std::size_t n = stream_next_token(g, rest, true, t);
    EXPECT_GT(n, 0u);
    if (n == 0) break;
    if (t.kind != token_kind::nul) out.push_back(t);
    rest.remove_prefix(n);
  }
  return out;
}

TEST(Decode, every_sequence_of_every_type_reads_as_its_code) {
  for (int type = 0; type < printer_type_count; ++type) {
    for (int c = 0; c < printer_code_count; ++c) {
      auto code = static_cast<printer_code>(c);
      std::vector<stream_token> t = tokens(type, wire(type).code(code).bytes);
      ASSERT_EQ(t.size(), 1u) << "type " << type << " code " << c;
      EXPECT_EQ(t[0].kind, token_kind::code) << "type " << type << " code " << c;
      // On the Tandy row condensed off and printer reset are the same
      // bytes; they read as the reset, which turns condensed off as well.
      printer_code expected = type == 2 && code == condensed_off ? printer_reset : code;
      EXPECT_EQ(t[0].code, expected) << "type " << type << " code " << c;
    }
  }
}

TEST(Decode, what_the_table_does_not_hold_is_skipped_and_counted) {
  struct {
    int type;
    std::string bytes;
    token_kind kind;
  } cases[] = {
      {0, "\x1B" "W\x05", token_kind::unknown_escape},  // ESC W with a parameter the table lacks
      {0, "\x1B" "x", token_kind::unknown_escape},
      {0, "\x0F", token_kind::unknown_control},         // SI is condensed only on Brother
      {1, "\x0F", token_kind::code},
      {2, "\x0F", token_kind::code},                    // underline on, on Tandy
      {3, "\x1B" "W", token_kind::unknown_escape},
      {0, "\x07", token_kind::unknown_control},
      {0, "\x7F", token_kind::unknown_control},
      {0, "\x1B", token_kind::truncated},               // ESC at the very end
      {0, "\x1B" "W", token_kind::truncated},           // its parameter missing
      {3, "\x1B" "K", token_kind::truncated},           // bold on cut short
      {3, "\x1B\x1A", token_kind::truncated},           // reset cut short
  };
  for (const auto& c : cases) {
    std::vector<stream_token> t = tokens(c.type, c.bytes);
    ASSERT_EQ(t.size(), 1u) << visible_bytes(c.bytes);
    EXPECT_EQ(t[0].kind, c.kind) << "type " << c.type << ": " << visible_bytes(c.bytes);
  }
  // CP437 letters and box drawing are characters, whatever the type.
  for (int type = 0; type < printer_type_count; ++type) {
    std::vector<stream_token> t = tokens(type, "A\x82\xC9\xFF");
    ASSERT_EQ(t.size(), 4u);
    for (const stream_token& k : t) EXPECT_EQ(k.kind, token_kind::character);
  }
}

// An output that keeps every PNG page in memory.
struct memory_output {
  std::vector<std::string> pages;
  render_output sink;
  memory_output() {
    sink.open = [this](int64_t, bool) {
      pages.emplace_back();
      return true;
    };
    sink.write = [this](const unsigned char* d, std::size_t n) {
      pages.back().append(reinterpret_cast<const char*>(d), n);
      return true;
    };
    sink.close = [] { return true; };
  }
};

std::vector<std::string> render_in_chunks(const render_options& o, const std::string& bytes,
                                          std::size_t chunk, render_report& report) {
  memory_output out;
  std::string error;
  render_job_ptr job = render_start(o, out.sink, error);
  EXPECT_TRUE(job) << error;
  if (!job) return {};
  for (std::size_t at = 0; at < bytes.size(); at += chunk)
    EXPECT_TRUE(render_feed(*job, std::string_view(bytes).substr(at, chunk)));
  EXPECT_TRUE(render_finish(*job, report));
  return out.pages;
}

TEST(Decode, a_stream_split_anywhere_renders_the_same) {
  for (int type = 0; type < printer_type_count; ++type) {
    wire w(type);
    w.code(printer_reset).code(double_wide_on).code(underline_on).code(bold_on).line(" Title ");
    w.code(underline_off).code(bold_off).code(double_wide_off).code(condensed_on);
    w.line("  Category:           GAMES       Subject:          Arcade").code(condensed_off);
    w.raw("\x1B" "x").line("after an unknown sequence").ff().line("page two");
    render_options o;
    o.type = type;
    o.format = render_format::png;
    o.dpi = 40;
    render_report whole, bytewise;
    std::vector<std::string> a = render_in_chunks(o, w.bytes, w.bytes.size(), whole);
    std::vector<std::string> b = render_in_chunks(o, w.bytes, 1, bytewise);
    EXPECT_EQ(a.size(), 2u);
    EXPECT_TRUE(a == b) << "type " << type;
    EXPECT_EQ(whole.unknown_escapes, 1);
    EXPECT_EQ(bytewise.unknown_escapes, 1);
    EXPECT_EQ(whole.unknown_controls, 0);
  }
}

TEST(Decode, strict_stops_at_the_first_unknown_sequence_and_names_its_place) {
  memory_output out;
  render_options o;
  o.strict = true;
  std::string error;
  render_job_ptr job = render_start(o, out.sink, error);
  ASSERT_TRUE(job) << error;
  EXPECT_FALSE(render_feed(*job, std::string("Hello\r\n\x1B" "x", 9)));
  EXPECT_NE(render_error(*job).find("unknown escape sequence"), std::string::npos);
  EXPECT_NE(render_error(*job).find("offset 7"), std::string::npos) << render_error(*job);
  render_report r;
  EXPECT_FALSE(render_finish(*job, r));
  EXPECT_TRUE(out.pages.empty());
}

TEST(Settings, korvl_ini_names_the_printer_type_as_the_program_reads_it) {
  struct {
    std::string content;
    int type;
  } cases[] = {
      {"C:\\DISKS 2", 2}, {"C:\\DISKS 3", 3}, {"C: 0", 0},       {"C:\\DISKS 7", 0},
      {"C:\\DISKS", 0},   {"", 0},            {"  C:\\X\t\n1", 1}, {"C:\\X 2junk", 2},
      {"C:\\X -1", 0},    {"C:\\X x3", 0},
      {std::string(600, 'P') + " 2", 0},  // past the 512 bytes the program reads
  };
  for (const auto& c : cases) EXPECT_EQ(printer_type_of_settings(c.content), c.type) << c.content;
  temp_dir dir;
  int type = -1;
  EXPECT_FALSE(printer_type_of_settings_file(dir.file("korvl.ini"), type));
  EXPECT_EQ(type, 0);
  write_file(dir.file("korvl.ini"), "C:\\CAT 1");
  EXPECT_TRUE(printer_type_of_settings_file(dir.file("korvl.ini"), type));
  EXPECT_EQ(type, 1);
}

}  // namespace
