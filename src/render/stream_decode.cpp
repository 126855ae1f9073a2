// stream_decode.cpp: the printer stream's tokens (stream_decode.h).
#include "render/stream_decode.h"

#include <algorithm>

namespace {

// Builds a matching table from one printer type's row of control sequences, then uses it to cut
// single tokens off the front of a byte buffer. The table is sorted longest first and the matcher
// depends on that order: when a sequence matches, the longer ones have already been ruled out or
// noted as cut short. No state is kept between calls, so after a return of 0 the caller has to
// offer the same bytes again with more behind them.
constexpr uint8_t esc = 0x1B, cr = 0x0D, lf = 0x0A, ff = 0x0C;

bool begins_with(std::string_view bytes, const std::string& s) {
  return bytes.size() >= s.size() && bytes.compare(0, s.size(), s) == 0;
}

// bytes is a proper beginning of s.
bool cut_short(std::string_view bytes, const std::string& s) {
  return bytes.size() < s.size() && s.compare(0, bytes.size(), bytes) == 0;
}

}  // namespace

stream_grammar stream_grammar_for(int type) {
  if (type < 0 || type >= printer_type_count) type = 0;
  stream_grammar g;
  for (int c = 0; c < printer_code_count; ++c) {
    std::string bytes = printer_codes[type][c];
    auto code = static_cast<printer_code>(c);
    auto same = std::find_if(g.sequences.begin(), g.sequences.end(),
                             [&](const stream_grammar::sequence& s) { return s.bytes == bytes; });
    // A repeated byte string keeps one entry under its first code, except that printer_reset takes
    // the entry over wherever it comes in the row.
    if (same != g.sequences.end()) {
      if (code == printer_reset) same->code = code;
      continue;
    }
    g.sequences.push_back({bytes, code});
  }
  for (stream_grammar::sequence& s : g.sequences) {
    for (const stream_grammar::sequence& longer : g.sequences) {
      if (longer.bytes.size() == s.bytes.size() + 1 && begins_with(longer.bytes, s.bytes)) {
        s.takes_parameter = true;
        s.parameter_on = static_cast<uint8_t>(longer.bytes.back());
        s.parameter_code = longer.code;
      }
    }
    g.starts[static_cast<uint8_t>(s.bytes[0])] = true;
  }
  std::stable_sort(g.sequences.begin(), g.sequences.end(),
                   [](const auto& a, const auto& b) { return a.bytes.size() > b.bytes.size(); });
  return g;
}

std::size_t stream_next_token(const stream_grammar& g, std::string_view bytes, bool at_end,
                              stream_token& out) {
  auto first = static_cast<uint8_t>(bytes[0]);
  out = stream_token{};
  out.byte = first;
  if (g.starts[first]) {
    bool could_be_longer = false;
    for (const stream_grammar::sequence& s : g.sequences) {
      if (cut_short(bytes, s.bytes)) {
        could_be_longer = true;
        continue;
      }
      if (!begins_with(bytes, s.bytes)) continue;
      // A longer sequence could still come: wait for it.
      if (could_be_longer && !at_end) return 0;
      if (!s.takes_parameter) {
        out.kind = token_kind::code;
        out.code = s.code;
        return s.bytes.size();
      }
      // Longer sequences have been tried already (longest first), so the
      // row's own parameter value is not here: only 0 is left, or an
      // unknown value.
      if (bytes.size() == s.bytes.size()) {
        // Reached only at the end of the stream, because the longer partner was already found cut
        // short: a final ESC W without its parameter becomes a truncated token of 2 bytes, unless
        // a shorter sequence matches.
        could_be_longer = true;
        continue;
      }
      auto parameter = static_cast<uint8_t>(bytes[s.bytes.size()]);
      if (parameter == 0) {
        out.kind = token_kind::code;
        out.code = s.code;
      } else {
        out.kind = token_kind::unknown_escape;
      }
      // The parameter is consumed even when its value is unknown, so it is not read again as a
      // character: ESC W 5 takes 3 bytes, just as ESC W NUL does.
      return s.bytes.size() + 1;
    }
    if (could_be_longer) {
      if (!at_end) return 0;
      out.kind = token_kind::truncated;
      return bytes.size();
    }
  }
  switch (first) {
    case esc:
      if (bytes.size() < 2) {
        if (!at_end) return 0;
        out.kind = token_kind::truncated;
        return 1;
      }
      out.kind = token_kind::unknown_escape;
      return 2;
    case cr: out.kind = token_kind::carriage_return; return 1;
    case lf: out.kind = token_kind::line_feed; return 1;
    case ff: out.kind = token_kind::form_feed; return 1;
    case 0: out.kind = token_kind::nul; return 1;
    default: break;
  }
  // The byte was made unsigned above, so 0x80-0xFF compare as greater than 0x20 and count as
  // characters.
  out.kind = first < 0x20 || first == 0x7F ? token_kind::unknown_control : token_kind::character;
  return 1;
}
