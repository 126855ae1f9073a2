// csv.cpp: the RFC 4180 writer and the streaming reader (see csv.h).
#include "csv.h"

// Turns field text into CSV and CSV input back into records. The writer adds one field at a time
// and leaves separators and line ends to its caller. The reader takes bytes from its input source
// by peek and get, and keeps its place between calls only in that source and in the line counter,
// so calls to next must follow one another on one reader. An error returns at once, wherever the
// input then stands.
void csv_append_field(std::string& out, std::string_view text) {
  // Testing for empty first keeps front and back valid. With the doubling below, a"b is written as
  // "a""b".
  bool quote = !text.empty() && (text.front() == ' ' || text.back() == ' ');
  for (char c : text)
    if (c == ',' || c == '"' || c == '\r' || c == '\n') quote = true;
  if (!quote) {
    out.append(text);
    return;
  }
  out += '"';
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

int csv_reader::next(std::vector<std::string>& fields, long& start_line, std::string& error) {
  fields.clear();
  auto fail = [&](long at, const std::string& what) {
    error = "line " + std::to_string(at) + ": " + what;
    return -1;
  };
  // Empty lines before the record are skipped.
  for (;;) {
    const int c = in.peek();
    if (c == '\n') {
      in.get();
      ++line;
    } else if (c == '\r') {
      in.get();
      if (in.peek() != '\n') return fail(line, "a CR that is not followed by LF outside a quoted field");
      in.get();
      ++line;
    } else {
      break;
    }
  }
  start_line = line;
  if (in.peek() < 0) {
    if (in.error) return fail(line, "cannot read the input");
    return 0;
  }
  std::size_t total = 0;
  std::string field;
  for (;;) {
    // One field; its separator counts towards the limit too, so a line of
    // nothing but commas is refused like any other long one.
    field.clear();
    // Three commas alone make four empty fields and bring the total to 4.
    if (++total > exchange_record_limit)
      return fail(start_line, "the record is longer than " + std::to_string(exchange_record_limit) + " bytes");
    int c = in.get();
    bool quoted = c == '"';
    if (quoted) {
      const long opened = line;
      for (;;) {
        c = in.get();
        if (c < 0) {
          if (in.error) return fail(line, "cannot read the input");
          return fail(opened, "a quoted field opened on this line is never closed");
        }
        if (++total > exchange_record_limit)
          return fail(start_line, "the record is longer than " + std::to_string(exchange_record_limit) + " bytes");
        if (c == '"') {
          // Only a peek can tell a doubled quote, which stays in the field as one, from the
          // closing quote.
          if (in.peek() == '"') {
            in.get();
            field += '"';
            continue;
          }
          break;
        }
        if (c == '\n') ++line;
        field += static_cast<char>(c);
      }
      c = in.get();  // what follows the closing quote
      // A CR without LF stays in c and is refused by the next test; end of input passes and ends
      // the record.
      if (c == '\r' && in.peek() == '\n') c = in.get();
      if (c >= 0 && c != ',' && c != '\n')
        return fail(line, "text after the closing quote of a field (a quote inside a field is written \"\")");
    } else {
      for (;;) {
        if (c < 0 || c == ',' || c == '\n') break;
        if (c == '\r') {
          if (in.peek() != '\n') return fail(line, "a CR that is not followed by LF outside a quoted field");
          c = in.get();
          break;
        }
        if (c == '"')
          return fail(line, "a quote inside a field that does not begin with one (quote the whole field "
                            "and write the quote as \"\")");
        if (++total > exchange_record_limit)
          return fail(start_line, "the record is longer than " + std::to_string(exchange_record_limit) + " bytes");
        field += static_cast<char>(c);
        c = in.get();
      }
    }
    fields.push_back(field);
    if (c == ',') continue;
    // Without a read error, end of input completes a last record that has no line end; the next
    // call then returns 0.
    if (c < 0 && in.error) return fail(line, "cannot read the input");
    if (c == '\n') ++line;
    return 1;
  }
}
