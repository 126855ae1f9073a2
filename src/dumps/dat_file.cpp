// dat_file.cpp: reading DAT files with expat, and looking images up in
// them (dat_file.h).
#include "dumps/dat_file.h"

#include <expat.h>

#include <algorithm>
#include <cstring>

#include "platform/host_files.h"

namespace {

// Expat hands this to each handler as user data; it carries the position in the element tree from
// one callback to the next.
struct parse_state {
  XML_Parser parser = nullptr;
  known_dumps* into = nullptr;
  int depth = 0;
  bool root_seen = false;
  int game_depth = 0;    // depth of the open <game>/<machine>, 0 outside
  // Index into the names of `into`, meaningful only while game_depth is not 0.
  uint32_t game_name = 0;
  std::string problem;   // why the parse was stopped
};

// Expat lists attributes as name, value, name, value, ended by a null. The text returned belongs
// to expat and lasts only for the callback, so callers copy it.
const char* attribute(const XML_Char** attributes, const char* name) {
  for (int i = 0; attributes[i]; i += 2)
    if (std::strcmp(attributes[i], name) == 0) return attributes[i + 1];
  return nullptr;
}

// The whole text must be digits of the base: a sign, a space, a "0x" prefix or an empty or absent
// value fails.
bool parse_unsigned(const char* text, int base, uint64_t limit, uint64_t& value) {
  if (!text || !*text) return false;
  value = 0;
  for (const char* p = text; *p; ++p) {
    int digit;
    if (*p >= '0' && *p <= '9') digit = *p - '0';
    else if (base == 16 && *p >= 'a' && *p <= 'f') digit = *p - 'a' + 10;
    else if (base == 16 && *p >= 'A' && *p <= 'F') digit = *p - 'A' + 10;
    else return false;
    // Tested before multiplying, so the arithmetic cannot wrap. With base 16 and limit 255, "ff"
    // passes, since 15 is not above (255 - 15) / 16 = 15; in "1ff" the value is already 31 at the
    // last digit, so it is refused.
    if (value > (limit - static_cast<uint64_t>(digit)) / static_cast<uint64_t>(base)) return false;
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
  }
  return true;
}

// On false, `out` may be partly filled, so it counts only when the result is true.
bool parse_sha1(const char* text, std::array<uint8_t, 20>& out) {
  if (!text || std::strlen(text) != 40) return false;
  for (int i = 0; i < 20; ++i) {
    char pair[3] = {text[2 * i], text[2 * i + 1], 0};
    uint64_t v = 0;
    if (!parse_unsigned(pair, 16, 255, v)) return false;
    out[static_cast<std::size_t>(i)] = static_cast<uint8_t>(v);
  }
  return true;
}

// The first reason is kept, because expat may still deliver a callback after being told to stop.
// XML_FALSE makes the stop final, and XML_Parse then returns an error, which parse_with explains
// with this reason.
void stop(parse_state& s, const std::string& why) {
  if (s.problem.empty()) s.problem = why;
  XML_StopParser(s.parser, XML_FALSE);
}

void XMLCALL start_element(void* data, const XML_Char* name, const XML_Char** attributes) {
  parse_state& s = *static_cast<parse_state*>(data);
  ++s.depth;
  if (s.depth == 1) {
    if (std::strcmp(name, "datafile") != 0) stop(s, std::string("its root element is <") + name + ">, not <datafile>");
    s.root_seen = true;
    return;
  }
  // A game inside an open game does not start a new one; its roms go to the outer name.
  if (s.game_depth == 0 && (std::strcmp(name, "game") == 0 || std::strcmp(name, "machine") == 0)) {
    const char* game = attribute(attributes, "name");
    s.game_depth = s.depth;
    // Taken before the name is appended: with 5 names held, this game gets index 5. A game without
    // a name still adds an empty one, so the index stays valid.
    s.game_name = static_cast<uint32_t>(s.into->names.size());
    s.into->names.emplace_back(game ? game : "");
    return;
  }
  if (s.game_depth != 0 && std::strcmp(name, "rom") == 0) {
    known_dump d;
    uint64_t size = 0, crc = 0;
    // Size and CRC32 are what dat_lookup searches by, so a rom lacking either is counted and
    // passed over without ending the parse.
    if (!parse_unsigned(attribute(attributes, "size"), 10, UINT64_MAX, size) ||
        !parse_unsigned(attribute(attributes, "crc"), 16, UINT32_MAX, crc)) {
      ++s.into->skipped;
      return;
    }
    d.size = size;
    d.crc32 = static_cast<uint32_t>(crc);
    // A missing or malformed SHA-1 does not drop the dump; it can then match by size and CRC32
    // alone.
    d.has_sha1 = parse_sha1(attribute(attributes, "sha1"), d.sha1);
    d.name = s.game_name;
    const char* rom = attribute(attributes, "name");
    d.rom = rom ? rom : "";
    s.into->dumps.push_back(std::move(d));
    // The dump was appended out of order, so dat_ready must sort again before the next look-up.
    s.into->ready = false;
  }
}

void XMLCALL end_element(void* data, const XML_Char*) {
  parse_state& s = *static_cast<parse_state*>(data);
  // Compared before the depth goes down, as start_element noted it after going up. For a game at
  // depth 2, a closing rom at depth 3 leaves it open and the closing game at 2 clears it.
  if (s.depth == s.game_depth) s.game_depth = 0;
  --s.depth;
}

// Any entity declared in the DAT (internal or external, general or
// parameter) ends the parse: DAT files never declare one.
void XMLCALL entity_declared(void* data, const XML_Char* name, int, const XML_Char*, int, const XML_Char*,
                             const XML_Char*, const XML_Char*, const XML_Char*) {
  parse_state& s = *static_cast<parse_state*>(data);
  stop(s, std::string("it declares the entity '") + name + "', which a DAT file has no use for; refused");
}

// External entities are never fetched.
int XMLCALL external_entity(XML_Parser, const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*) {
  // Expat takes this value as a failed entity and ends the parse with an error.
  return XML_STATUS_ERROR;
}

struct parser_owner {
  XML_Parser p;
  ~parser_owner() {
    if (p) XML_ParserFree(p);
  }
};

// One parser over the pieces `feed` gives (false from feed: a read
// failure, described in why).
template <typename Feed>
bool parse_with(const std::string& origin, known_dumps& into, std::string& why, Feed feed) {
  parser_owner owner{XML_ParserCreate(nullptr)};
  if (!owner.p) {
    why = origin + ": out of memory for the XML parser";
    return false;
  }
  parse_state s;
  s.parser = owner.p;
  s.into = &into;
  XML_SetUserData(owner.p, &s);
  XML_SetElementHandler(owner.p, start_element, end_element);
  XML_SetEntityDeclHandler(owner.p, entity_declared);
  XML_SetExternalEntityRefHandler(owner.p, external_entity);
  // With this setting expat does not ask for an external DTD named in a DOCTYPE.
  XML_SetParamEntityParsing(owner.p, XML_PARAM_ENTITY_PARSING_NEVER);
  // `into` may already hold the dumps of other DATs. Additions only go at the end, so cutting back
  // to these sizes undoes a failed parse exactly.
  const std::size_t names_before = into.names.size(), dumps_before = into.dumps.size();
  auto fail = [&](const std::string& text) {
    into.names.resize(names_before);
    into.dumps.resize(dumps_before);
    why = origin + ": " + text;
    return false;
  };
  std::string piece;
  bool last = false;
  while (!last) {
    std::string read_problem;
    if (!feed(piece, last, read_problem)) return fail(read_problem);
    if (XML_Parse(owner.p, piece.data(), static_cast<int>(piece.size()), last ? XML_TRUE : XML_FALSE) !=
        XML_STATUS_OK) {
      // Checked first, since after a stop expat itself would say only that parsing was aborted.
      if (!s.problem.empty()) return fail("not a DAT file: " + s.problem);
      return fail("not a DAT file: line " + std::to_string(XML_GetCurrentLineNumber(owner.p)) + ": " +
                  XML_ErrorString(XML_GetErrorCode(owner.p)));
    }
  }
  if (!s.root_seen) return fail("not a DAT file: no <datafile> in it");
  // A DAT whose roms were all skipped fails here too, and its game names are taken out again.
  if (into.dumps.size() == dumps_before) return fail("no <rom> with a size and a CRC32 in it");
  return true;
}

}  // namespace

bool dat_parse(const std::string& text, const std::string& origin, known_dumps& into, std::string& why) {
  std::size_t at = 0;
  return parse_with(origin, into, why, [&](std::string& piece, bool& last, std::string&) {
    // Pieces of at most 1 MiB keep the length within the int XML_Parse takes: 2,500,000 bytes go
    // as 1,048,576 twice, then 402,848. An empty text gives one empty last piece, which expat
    // reports as an error.
    const std::size_t n = std::min<std::size_t>(text.size() - at, 1 << 20);
    piece.assign(text, at, n);
    at += n;
    last = at == text.size();
    return true;
  });
}

bool dat_load(const std::string& path, known_dumps& into, std::string& why) {
  host_input in;
  unsigned long long size = 0;
  std::string what;
  if (!host_input_open_file(in, path, size, what)) {
    why = path + ": " + what;
    return false;
  }
  if (size > dat_file_limit) {
    why = path + ": " + std::to_string(size) + " bytes is more than a DAT file can be (at most " +
          std::to_string(dat_file_limit >> 20) + " MB); nothing was read";
    return false;
  }
  unsigned long long done = 0;
  return parse_with(path, into, why, [&](std::string& piece, bool& last, std::string& problem) {
    piece.resize(1 << 16);
    long n = host_read(in, piece.data(), piece.size());
    if (n < 0) {
      problem = "cannot read it: " + host_error_text(in.error);
      return false;
    }
    piece.resize(static_cast<std::size_t>(n));
    done += static_cast<unsigned long long>(n);
    // A file that grows while it is read stops at the limit as well.
    if (done > dat_file_limit) {
      problem = "more than a DAT file can be (at most " + std::to_string(dat_file_limit >> 20) + " MB)";
      return false;
    }
    // The end is known only from a read of 0 bytes, so the last piece is empty; it still has to
    // reach XML_Parse, which then reports elements left open.
    last = n == 0;
    return true;
  });
}

void dat_ready(known_dumps& d) {
  if (d.ready) return;
  // Size first, then CRC32: both binary searches in dat_lookup depend on this order. Duplicates
  // keep the order they were loaded in.
  std::stable_sort(d.dumps.begin(), d.dumps.end(), [](const known_dump& a, const known_dump& b) {
    return a.size != b.size ? a.size < b.size : a.crc32 < b.crc32;
  });
  d.ready = true;
}

// The verdict points into d.dumps, so it holds only until dumps are added or sorted again. A list
// not made ready gives an empty verdict.
dat_verdict dat_lookup(const known_dumps& d, const image_digest& image) {
  dat_verdict v;
  if (!d.ready) return v;
  auto lower = std::lower_bound(d.dumps.begin(), d.dumps.end(), image, [](const known_dump& k, const image_digest& i) {
    return k.size != i.size ? k.size < i.size : k.crc32 < i.crc32;
  });
  // Walks the dumps sharing size and CRC32. If the first has another SHA-1, the second none and
  // the third the image's own, the first is passed over, the second becomes the match and the
  // third replaces it as confirmed. Without a confirmed one, the last dump lacking a SHA-1 stands.
  for (auto it = lower; it != d.dumps.end() && it->size == image.size && it->crc32 == image.crc32; ++it) {
    if (it->has_sha1 && it->sha1 != image.sha1) {
      v.sha1_differs = true;
      continue;
    }
    v.match = &*it;
    v.sha1_confirmed = it->has_sha1;
    // A dump confirmed by its SHA-1 is the best there is.
    if (v.sha1_confirmed) break;
  }
  if (v.match) {
    // A differing SHA-1 is reported only when no other candidate matched.
    v.sha1_differs = false;
    return v;
  }
  // Searching by size alone works because size is the leading sort key; it finds the dump of that
  // size with the lowest CRC32.
  auto same = std::lower_bound(d.dumps.begin(), d.dumps.end(), image.size,
                               [](const known_dump& k, uint64_t size) { return k.size < size; });
  if (same != d.dumps.end() && same->size == image.size) v.same_size = &*same;
  return v;
}
