// korvel-db: a command-line tool over the database engine, for users and
// scripts.  This file holds the entry point: the help text (which is also
// the reference of the output formats), the parsing of the arguments and
// the one translation the tool makes, from the user's host path of a
// database to the DOS path the engine takes.
//
// The engine reaches files through the DOS file services, where C: is the
// directory the process was in when the drive map was first used.  So the
// tool changes to the directory of PATH before it touches the engine and
// hands the engine the base name alone, which then names a file of C:'s
// current directory, that is, of PATH's directory.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "collection.h"
#include "exchange.h"
#include "platform/buffer_count.h"
#include "platform/version.h"
#include "tool.h"
#include "tool_database.h"

namespace {

// Turns the command line into one call of a command function, whose result becomes the exit
// status. main() first takes the options shared by all commands out of the arguments, then matches
// the command name and checks the remaining arguments. enter() runs last before the command: it
// changes directory and fills the target with the base name. Bad usage thus ends with status 2
// while the process is still in the directory it was started from, and a PATH that enter() refuses
// ends with status 1.
const char* const help_text =
    "Usage: korvel-db COMMAND PATH [ARGUMENTS]\n"
    "\n"
    "A tool over the Korvel database engine.  PATH names a database, the\n"
    "pair of files NAME.DB (records) and NAME.IDX (indexes), as a host path\n"
    "with or without an extension: ./KORVEL, /tmp/x/korvel and korvel.db all\n"
    "name KORVEL.DB and KORVEL.IDX.  The tool changes to the directory of\n"
    "PATH and gives the engine the base name, so the name must suit the\n"
    "engine: at most 8 characters before the extension, no '\\' or ':'.\n"
    "\n"
    "Commands:\n"
    "  create PATH FIELD...             create an empty database with these\n"
    "                                   fields (replacing an existing one)\n"
    "  create-catalogue PATH            create an empty Korvel catalogue: the\n"
    "                                   program's 27 fields and its eleven\n"
    "                                   indexes Idex1 .. Idex5, numbered 1-11\n"
    "  index-create PATH NAME FIELD...  define an index over the fields, in\n"
    "                                   key order, and fill it\n"
    "  index-drop PATH NAME             remove an index and its keys\n"
    "  add PATH                         add one record per line of standard\n"
    "                                   input: values separated by TAB, in\n"
    "                                   field order; missing values are empty,\n"
    "                                   a line with more values than fields is\n"
    "                                   an error; one CR before the line end\n"
    "                                   is dropped; an empty line is a record\n"
    "                                   of empty values; a line longer than\n"
    "                                   32767 bytes is refused; the records\n"
    "                                   are written out every 5,000 lines, so\n"
    "                                   a run that is killed keeps those\n"
    "                                   written out and nothing after them;\n"
    "                                   a database whose field names or index\n"
    "                                   definitions do not read back sound is\n"
    "                                   refused, nothing added\n"
    "  dump PATH [--index NAME] [--from VALUE...]\n"
    "                                   print the records in the order of the\n"
    "                                   index (default: the Physical Index,\n"
    "                                   storage order), from the first record\n"
    "                                   whose key is at or after the values\n"
    "                                   when --from is given (fewer values than\n"
    "                                   key fields search by a leading part)\n"
    "  delete PATH --index NAME VALUE...\n"
    "                                   delete the record whose key equals the\n"
    "                                   values (one per key field; letter case\n"
    "                                   ignored); of equal keys the first, the\n"
    "                                   record with the lowest address\n"
    "  indexes PATH                     list the indexes\n"
    "  reindex PATH                     replace the index file by a new one\n"
    "                                   and recreate every index it listed\n"
    "                                   from the data file (the recovery after\n"
    "                                   a crash; a damaged index file's\n"
    "                                   directory is salvaged as far as it can\n"
    "                                   be read); the new file is built as\n"
    "                                   NAME.IX$ and renamed into place when\n"
    "                                   complete, so the old one stays until\n"
    "                                   then\n"
    "  check PATH                       verify both files against their\n"
    "                                   formats, independently of the engine\n"
    "                                   (after rolling back what a program\n"
    "                                   that ended without closing the\n"
    "                                   database left of its changes); then\n"
    "                                   the image catalogue beside it, if any\n"
    "                                   (made again empty when not sound), and\n"
    "                                   its entries whose diskette is gone\n"
    "  images PATH [--missing]          list the image catalogue beside the\n"
    "                                   catalogue PATH (NAME cut to 6, then\n"
    "                                   IM: KORVELIM.DB/.IDX): where each\n"
    "                                   diskette catalogued from an image was\n"
    "                                   read; --missing: only those whose file\n"
    "                                   is gone or changed (size, then hash)\n"
    "  export PATH --format csv|json [--index NAME]\n"
    "                                   write every record on standard output\n"
    "                                   in the order of the index (default:\n"
    "                                   the Physical Index, storage order)\n"
    "  export PATH --format sqlite OUT.db\n"
    "                                   write a new SQLite file OUT.db (never\n"
    "                                   over an existing one) with the records\n"
    "                                   in a table \"records\", a TEXT column\n"
    "                                   per field (COLLATE NOCASE), and an\n"
    "                                   SQLite index for each index\n"
    "  export PATH --format html DIR [--title TEXT] [--no-labels]\n"
    "                                   write the catalogue as a static web\n"
    "                                   site into the folder DIR (made when\n"
    "                                   missing): index.html with the trays,\n"
    "                                   a page per tray and per diskette (its\n"
    "                                   files and a PNG of its printed label,\n"
    "                                   left out with --no-labels) and a\n"
    "                                   search that runs in the browser; DIR\n"
    "                                   must be new, empty or an earlier\n"
    "                                   export, whose own files alone are\n"
    "                                   replaced, once the new site is whole\n"
    "  import PATH --format csv|json    add the records on standard input, in\n"
    "                                   the format export writes; a CSV header\n"
    "                                   or the JSON objects may name any of the\n"
    "                                   fields, in any order (the others are\n"
    "                                   empty); the whole input is checked\n"
    "                                   first, and on any problem nothing is\n"
    "                                   added (its line number is told)\n"
    "  find PATH PATTERN... [--format text|csv|json]\n"
    "                                   the file records of a catalogue whose\n"
    "                                   name matches a DOS pattern (* and ?,\n"
    "                                   case ignored; without a '.' any\n"
    "                                   extension: GAME* is GAME*.*), looked up\n"
    "                                   through the file-name index; exit 1\n"
    "                                   when nothing matches\n"
    "  duplicates PATH [--by name|name-size|content] [--format text|csv|json]\n"
    "                                   the files found on two or more\n"
    "                                   diskettes under one name (and size:\n"
    "                                   name-size, the default; content: the\n"
    "                                   SHA-256 kept in the image catalogue\n"
    "                                   for files read from an image, other\n"
    "                                   files in no group), largest\n"
    "                                   wasted size first, with their copies\n"
    "  trays PATH [--format text|csv|json]\n"
    "                                   per tray: its diskettes, the lowest\n"
    "                                   and highest disk number, the numbers\n"
    "                                   missing between them, numbers used\n"
    "                                   twice and disk numbers that are not\n"
    "                                   numbers\n"
    "\n"
    "Output (standard output):\n"
    "  dump     one line per record: the values as stored, separated by TAB;\n"
    "           when standard output is a terminal, control characters and\n"
    "           bytes that are not UTF-8 are shown as \\xHH and '\\' as '\\\\'\n"
    "           (a pipe or a file gets the bytes as stored)\n"
    "  indexes  one line per index, in index number order: NUMBER TAB NAME,\n"
    "           then TAB and each key field name (none for the Physical\n"
    "           Index, number 0)\n"
    "  check    one line per violation, \"idx block N: ...\" or \"db record\n"
    "           ADDRESS: ...\" (\"db free block ADDRESS: ...\"), then a summary\n"
    "           line \"N problems; ...\"\n"
    "  export   csv: RFC 4180, a header row of the field names, then one\n"
    "           row per record, CR LF line ends, a field quoted (\"...\", a\n"
    "           quote written \"\") when it holds a comma, quote or line end or\n"
    "           begins or ends with a blank; json: one object per line,\n"
    "           {\"FIELD\":\"VALUE\",...} with every field in field order.  Text\n"
    "           is UTF-8: bytes above 127 are turned from code page 437 into\n"
    "           their characters; control bytes (1-31, 127) are escaped, in\n"
    "           csv as \\xHH (a '\\' that would start an escape, before 'x' or\n"
    "           '\\', written '\\\\'), in json as JSON's \\n, \\t, \\u001b ...\n"
    "  images   one line per diskette, in tray and disk order (as text):\n"
    "           TRAY, DISK, PATH (PATH:MEMBER for an image in an archive),\n"
    "           SIZE, CRC32, SHA256, the time it was read (UTC), TAB between;\n"
    "           with --missing a last field says why: \"does not exist\",\n"
    "           \"is a FIFO, not an image file\", \"changed: N bytes, was M\",\n"
    "           \"changed: its SHA-256 differs\" ...\n"
    "  find     text: disk, tray, title, file name, size, date, comment in\n"
    "           columns; csv: those with a header row; json: one object per\n"
    "           file (disk, tray, title, filename, size, date, comment)\n"
    "  duplicates  text: a line per group (name, size, copies, diskettes,\n"
    "           wasted bytes), a line per copy, an empty line; csv: a row per\n"
    "           copy (group, name, size, wasted, disk, tray, title, filename,\n"
    "           filesize, date); json: an object per group, \"files\" its copies\n"
    "  trays    text: a line per tray; csv: tray, diskettes, lowest, highest,\n"
    "           missing (\"4 7-9\"), twice, not_numbers; json: an object per\n"
    "           tray, missing as [from,to] pairs\n"
    "  the other commands print nothing.\n"
    "\n"
    "A database is locked while a program has it open (Korvel, or another\n"
    "korvel-db), and for the whole of a repair, through NAME.LCK beside it:\n"
    "every command, check included, is then refused at once.  One whose\n"
    "files may only be read opens read-only.  While KORVEL1 or TMPDB (a\n"
    "copy left by an interrupted repair) is beside the catalogue,\n"
    "create-catalogue, add and import refuse; check names every such file.\n"
    "While a program changes a database it keeps a journal beside it,\n"
    "NAME.JNL; when the program ends without closing the database (killed,\n"
    "crashed, the power cut), the next command rolls the database back from\n"
    "the journal to its last write-out.  Where that cannot be done whole (a\n"
    "new index file was being made in its place) the command warns that the\n"
    "indexes may not match the records; reindex makes them again.\n"
    "\n"
    "Options of every command:\n"
    "  --quiet      no progress line.  Otherwise add, reindex, check, export and\n"
    "               import show one on standard error (records done, rate, time\n"
    "               left) when standard error is a terminal.\n"
    "  --buffers N  the engine's buffer pool: N index blocks of 512 bytes, 4 to\n"
    "               32767 (default 4096, two megabytes).  The files written are\n"
    "               the same whatever the count.\n"
    "korvel-db --help shows this text, korvel-db --version the version and\n"
    "the commit it was built from.\n"
    "\n"
    "Exit status: 0 success (for check: the files are sound); 1 failure, with\n"
    "\"korvel-db: COMMAND: MESSAGE\" on standard error (engine failures give the\n"
    "engine's error text and code, then the system's reason when it gave\n"
    "one, such as \"No space left on device\"); 2 bad usage; 3 the database\n"
    "is open in another program (engine error 23), nothing was done.\n";

// Returns the exit status for bad usage, so a caller can write return usage(...) and leave main()
// in one step. It is meant for mistakes in the arguments; failures met while carrying out a
// command go through tool_fail(), which leaves the status to its caller.
int usage(const std::string& message) {
  std::fprintf(stderr, "korvel-db: %s\nTry 'korvel-db --help'.\n", message.c_str());
  return 2;
}

// Changes to PATH's directory and fills the target.  False after a message.
bool enter(const std::string& command, const std::string& path, tool_target& t) {
  // The split is at the last slash. "/tmp/x/korvel" gives dir "/tmp/x" and base "korvel"; "korvel"
  // alone gives an empty dir, which means no change of directory.
  std::size_t slash = path.rfind('/');
  // A slash at position 0 is a case of its own: for "/korvel" the text before the slash is empty,
  // which would otherwise be taken for the current directory instead of the root.
  std::string dir = slash == std::string::npos ? "" : (slash == 0 ? "/" : path.substr(0, slash));
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  // A path that ends in a slash leaves an empty base, and "." or ".." names a directory, so none
  // of them can serve as a database name.
  if (base.empty() || base == "." || base == "..") {
    tool_fail(command, "PATH must end in a database name: " + path);
    return false;
  }
  // One point may separate an extension, so "korvel.db" passes. A second one, as in "a.b.c", is
  // refused, since a DOS name has a single extension.
  std::size_t dot = base.find('.');
  if (dot != std::string::npos && base.find('.', dot + 1) != std::string::npos) {
    tool_fail(command, "the database name must not hold more than one '.': " + base);
    return false;
  }
  // Both characters are ordinary in a host file name but separate directories and drives in a DOS
  // path, so the engine could take such a name for a place other than the current directory.
  if (base.find_first_of("\\:") != std::string::npos) {
    tool_fail(command, "the database name must not contain '\\' or ':': " + base);
    return false;
  }
  // Done after the checks of the name, so a refused name leaves the process where it was. The
  // change lasts for the rest of the run: from here on a relative host path is resolved against
  // the database's directory.
  if (!dir.empty() && chdir(dir.c_str()) != 0) {
    tool_fail(command, "cannot change to " + dir + ": " + std::strerror(errno));
    return false;
  }
  // Both paths are the base name alone, because the directory part has been used up by chdir().
  // Keeping "x/korvel" here after changing to "x" would look for "x/x/korvel".
  t.host_path = base;
  t.engine_path = base;
  return true;
}

}  // namespace

// Holds the default until main() meets a --buffers option. The options are read before a command
// is started, so the command finds the final count here.
int16_t tool_buffers = buffer_count_default;

// Prints the message but does not end the program or choose a status; the caller returns its own
// failure value. The progress line shares standard error, so it is broken off first, or the
// message could run on behind it.
void tool_fail(const std::string& command, const std::string& message) {
  tool_progress_break();
  std::fprintf(stderr, "korvel-db: %s: %s\n", command.c_str(), message.c_str());
}

// Works in three stages: the shared options, then help and version, which need no PATH, then the
// commands. In a command's branch the arguments are checked in full before run() is called, so a
// mistake in them is told before the directory changes or a database is touched.
int main(int argc, char** argv) {
  std::vector<std::string> args;
  // The shared options are recognised at any position, before or after the command name, and are
  // left out of args. The code further down can therefore count on args[0] being the command and
  // args[1] the PATH: "--quiet check X" and "check X --quiet" give the same args.
  for (int i = 1; i < argc; ++i) {
    std::string value;
    bool buffers = false;
    if (std::strcmp(argv[i], "--quiet") == 0) {
      tool_quiet = true;
      continue;
    }
    if (std::strcmp(argv[i], "--buffers") == 0) {
      // The option's value is the next argument, so there must be one; without this test the read
      // below would take the null pointer that ends argv.
      if (i + 1 >= argc) return usage("--buffers needs a value");
      value = argv[++i];
      buffers = true;
    } else if (std::strncmp(argv[i], "--buffers=", 10) == 0) {
      // The prefix "--buffers=" is 10 characters long, so the value starts at offset 10. With
      // nothing behind the '=' it is an empty string, which is left to buffer_count_parse() to
      // judge.
      value = argv[i] + 10;
      buffers = true;
    }
    if (buffers) {
      std::string error;
      // Both spellings of the option end here, and a refused value ends the run at once, before
      // help or a command is considered.
      if (!buffer_count_parse(value, tool_buffers, error)) return usage(error);
      continue;
    }
    args.push_back(argv[i]);
  }
  // Tested on args rather than argc, so a line that holds shared options and nothing else also
  // counts as having no command.
  if (args.empty()) return usage("no command given");
  // Help that was asked for goes to standard output with status 0, unlike the hint that usage()
  // writes to standard error with status 2. It is looked for in the command's place alone: "dump X
  // --help" reaches the dump branch and is treated there as an argument.
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    std::fputs(help_text, stdout);
    return 0;
  }
  if (args[0] == "--version") {
    std::printf("korvel-db %s\ncommit %s\n", korvel_version(), korvel_commit());
    return 0;
  }
  const std::string command = args[0];
  // Comes before the command name is looked at, so an unknown command without a PATH is told about
  // the PATH first. It also guarantees the two elements that args.begin() + 2 and args[1] below
  // rely on; with exactly two, rest is empty.
  if (args.size() < 2) return usage(command + ": no PATH given");
  tool_target t;
  std::vector<std::string> rest(args.begin() + 2, args.end());
  const std::string& path = args[1];

  // The one way into a command. enter() fills t before fn runs, and fn reads t by reference, so it
  // sees the filled target. When enter() fails it has already printed its message, and 1 is
  // returned without calling fn; otherwise fn's own result is passed on as the exit status.
  auto run = [&](auto&& fn) { return enter(command, path, t) ? fn() : 1; };

  if (command == "create") {
    if (rest.empty()) return usage("create: at least one FIELD is needed");
    return run([&] { return command_create(t, rest); });
  }
  if (command == "index-create") {
    // rest[0] is the index name and the others are its key fields, so the smallest valid list has
    // two entries. For "index-create X Byname TITLE DISK" the fields become TITLE and DISK, and
    // their order is kept because it is the key order.
    if (rest.size() < 2) return usage("index-create: NAME and at least one FIELD are needed");
    std::vector<std::string> fields(rest.begin() + 1, rest.end());
    return run([&] { return command_index_create(t, rest[0], fields); });
  }
  if (command == "index-drop") {
    // An exact count, so a name with a blank in it has to be quoted in the shell; unquoted it
    // arrives as two arguments and is refused.
    if (rest.size() != 1) return usage("index-drop: exactly one NAME is needed");
    return run([&] { return command_index_drop(t, rest[0]); });
  }
  if (command == "create-catalogue") {
    if (!rest.empty()) return usage(command + ": unexpected argument " + rest[0]);
    return run([&] { return command_create_catalogue(t); });
  }
  // These four take a PATH and nothing more, so they share one check. A command added to this
  // condition also needs its own line below, since whatever is not matched there runs as check.
  if (command == "add" || command == "indexes" || command == "reindex" || command == "check") {
    if (!rest.empty()) return usage(command + ": unexpected argument " + rest[0]);
    if (command == "add") return run([&] { return command_add(t); });
    if (command == "indexes") return run([&] { return command_indexes(t); });
    if (command == "reindex") return run([&] { return command_reindex(t); });
    return run([&] { return command_check(t); });
  }
  if (command == "images") {
    bool missing = false;
    // Anything but --missing is refused. Giving the option twice does no harm, as it just sets the
    // flag again.
    for (const std::string& a : rest) {
      if (a != "--missing") return usage("images: unexpected argument " + a);
      missing = true;
    }
    return run([&] { return command_images(t, missing); });
  }
  // The two commands share the loop but read it differently. For dump, values may appear only
  // behind --from; for delete, from stays false, so what is not --index and its name is a value,
  // and --index may stand before or after the values.
  if (command == "dump" || command == "delete") {
    std::string index;
    bool from = false;
    std::vector<std::string> values;
    std::size_t i = 0;
    while (i < rest.size()) {
      // Once --from has been seen this no longer matches, so a key value that happens to read
      // "--index" can be searched for. If --index is given more than once before that, the last
      // name counts.
      if (rest[i] == "--index" && !from) {
        if (i + 1 >= rest.size()) return usage(command + ": --index needs a NAME");
        index = rest[i + 1];
        i += 2;
      } else if (rest[i] == "--from" && command == "dump" && !from) {
        // Switches the loop to taking values until the end. With --index Names --from A B, i goes
        // 0, 2, 3, 4, 5, index is Names and values holds A and B.
        from = true;
        ++i;
      } else if (from || command == "delete") {
        // For delete, "--from" lands here too and is taken as a plain value, because the branch
        // above asks for dump.
        values.push_back(rest[i++]);
      } else {
        return usage(command + ": unexpected argument " + rest[i]);
      }
    }
    if (command == "dump") {
      // Without this test a bare --from would reach command_dump with from set and no values to
      // search by.
      if (from && values.empty()) return usage("dump: --from needs at least one VALUE");
      // An empty index name means that none was given, and the Physical Index stands in for it.
      // The flag from is passed beside the values, so the command can tell a search from a listing
      // of the whole index.
      return run([&] { return command_dump(t, index.empty() ? "Physical Index" : index, from, values); });
    }
    // Unlike dump, delete has no default: the index decides which key fields the values are
    // compared with, so one must be named. An empty name is refused in the same way as a missing
    // one.
    if (index.empty()) return usage("delete: --index NAME is needed");
    if (values.empty()) return usage("delete: at least one VALUE is needed");
    return run([&] { return command_delete(t, index, values); });
  }
  if (command == "find" || command == "duplicates" || command == "trays") {
    collection_request request;
    std::string problem;
    // The parser gets the command name because the three commands share it. It either fills
    // request or explains itself in problem, which then ends the run as bad usage with nothing
    // opened.
    if (!collection_parse(command, rest, request, problem)) return usage(problem);
    if (command == "find") return run([&] { return command_find(t, request); });
    if (command == "duplicates") return run([&] { return command_duplicates(t, request); });
    return run([&] { return command_trays(t, request); });
  }
  if (command == "export" || command == "import") {
    exchange_request request;
    std::string problem;
    // Parsed before run(), that is, while the current directory is still the user's own.
    // Afterwards enter() has moved the process to the database's directory, so the order matters
    // for anything that depends on where the tool was started.
    if (!exchange_parse(command, rest, request, problem)) return usage(problem);
    return run([&] { return command == "export" ? command_export(t, request) : command_import(t, request); });
  }
  // Reached when no branch above matched. enter() has not been called, so neither the directory
  // nor a database has been touched.
  return usage("unknown command " + command);
}
