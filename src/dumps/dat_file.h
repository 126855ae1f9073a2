// dat_file.h: the lists of known-good images that preservation projects
// publish as DAT files, in their common XML form:
//
//   <datafile>
//     <header>...</header>
//     <game name="Some Disk (1991)">           (or <machine name=...>)
//       <rom name="disk1.img" size="368640" crc="1a2b3c4d" sha1="..."/>
//     </game>
//   </datafile>
//
// Each <rom> with a size and a CRC32 is one known dump, named by its game
// (or machine); its SHA-1, when the DAT gives one, confirms a match.  MD5
// is not used.
//
// The XML is read with expat and nothing else, with its dangerous parts
// shut: no external entity is ever fetched and no external DTD loaded (the
// DOCTYPE line DAT files carry is only read past), and a DAT that declares
// entities of its own is refused outright -- DAT files have no use for
// them, and that is how an entity-expansion bomb comes.  A file that is not
// a regular file, or is larger than dat_file_limit, is refused before it is
// parsed.  Loading a DAT never changes anything.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "dumps/digest.h"

// The largest DAT file read: far above the largest published (a few tens
// of megabytes), far below what would exhaust memory.
constexpr unsigned long long dat_file_limit = 512ull << 20;

struct known_dump {
  uint64_t size = 0;
  uint32_t crc32 = 0;
  bool has_sha1 = false;
  std::array<uint8_t, 20> sha1{};
  uint32_t name = 0;  // index into known_dumps::names (the game's name)
  std::string rom;    // the <rom>'s own name
};

// Every dump of the DATs loaded, ready to be looked up.
struct known_dumps {
  std::vector<std::string> names;  // UTF-8, as the DATs write them
  std::vector<known_dump> dumps;   // sorted by (size, crc32) once ready
  std::size_t skipped = 0;         // <rom>s without a size or a CRC32
  bool ready = false;
};

// Adds the dumps of one DAT file.  False with why (naming the file's line
// where the XML is wrong) on failure; the dumps already there stay.
bool dat_load(const std::string& path, known_dumps& into, std::string& why);
// Adds the dumps of a DAT held in memory (`origin` names it in messages).
bool dat_parse(const std::string& text, const std::string& origin, known_dumps& into, std::string& why);
// Sorts the dumps for dat_lookup, once all DATs are loaded.
void dat_ready(known_dumps& dumps);

// What the DATs say of an image.
struct dat_verdict {
  const known_dump* match = nullptr;  // the dump it is (size, CRC32 and, where known, SHA-1)
  bool sha1_confirmed = false;        // the match's SHA-1 was compared and agrees
  const known_dump* same_size = nullptr;  // no match: a known dump of the same size, another CRC32
  bool sha1_differs = false;          // no match: size and CRC32 agree, the SHA-1 does not
};
// The dumps must be ready (dat_ready); unready ones match nothing.
dat_verdict dat_lookup(const known_dumps& dumps, const image_digest& image);
