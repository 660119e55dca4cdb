/*
 * Answers the query subcommands over one catalogue folder. RunQuery picks the command from a
 * table, parses its arguments into Options, opens the catalogue through QueryRun and calls one
 * method of it. Index lines and database records both become an IndexEntry for filtering and a
 * ResultRecord for output, which reach a ResultWriter or the HTML page. QueryRun::Open has to
 * succeed before any command method runs. When the database fails during a query, it is set aside
 * and DISK1.IDX answers for whatever has not been given yet.
 */
#include "queries/query_commands.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>

#include "base/run_error.h"
#include "catalog/index_lines.h"
#include "catalog/index_reader.h"
#include "db/catalog_schema.h"
#include "db/sqlite.h"
#include "hostfiles/dos_files.h"
#include "queries/dat_match.h"
#include "queries/disk_commands.h"
#include "queries/entry_filter.h"
#include "queries/html_catalogue.h"
#include "queries/query_duplicates.h"
#include "queries/query_filter.h"
#include "queries/query_output.h"
#include "queries/recorded_catalog.h"
#include "runtime/text_reader.h"

namespace dz {
namespace {

constexpr int kFound = 0;
constexpr int kNothingFound = 1;
constexpr int kTrouble = 2;

enum class Command { kFind, kExport, kDuplicates, kDisks, kShow, kScan, kMatch };

constexpr std::string_view kFindHelp =
    "Lists the catalogued files whose name matches any PATTERN, with the diskette that\n"
    "holds each, read from DISK1.IDX of the catalogue folder (lines not yet sorted too).\n"
    "\n"
    "A PATTERN is a DOS file name with wildcards, in any case: '*' stands for any run of\n"
    "characters, '?' for one character (or none at the end of the name or extension).\n"
    "Small and capital letters match each other: a to z and the accented letters that\n"
    "code page 437 has in both cases (ç Ç, ü Ü, é É, ä Ä, å Å, æ Æ, ö Ö, ñ Ñ), so 'mü*'\n"
    "finds MÜLL.TXT; an accented letter without a capital there (á, è, ...) matches itself.\n"
    "A pattern without a dot matches any extension: GAME* finds GAME.EXE and GAMES.BAS.\n"
    "A pattern ending in a dot matches names without an extension: README.\n"
    "Quote the patterns so that the shell leaves them alone: dizoruz find '*.BAS'\n"
    "\n"
    "Diskettes recorded in DIZORUZ.DB are searched at any depth: a PATTERN matches the\n"
    "name of a file in any folder, and one with a backslash matches the whole path, one\n"
    "pattern a folder: 'UTILS\\*.EXE', '*\\*.BAS'. Their results carry the path, the date,\n"
    "the attributes, the checksums and the descriptions; the others come from DISK1.IDX\n"
    "alone. Members of their archives are found too: GAMES\\TETRIS.ZIP!README.TXT.\n"
    "\n"
    "Options:\n"
    "  --category N|NAME  only files of category number N, or of the category NAME\n"
    "  --disk DISKID|N    only files of diskette DISKID (\"DSK100- 12\"; blanks and case\n"
    "                     do not matter) or of diskette number N (12)\n"
    "  --path FOLDER      only entries inside FOLDER, at any depth ('UTILS', 'GAMES\\OLD')\n"
    "  --newer DATE       only entries dated DATE (YYYY-MM-DD) or later\n"
    "  --older DATE       only entries dated before DATE\n"
    "  --min-size SIZE    only files of at least SIZE bytes (or K, M: 100K, 1M)\n"
    "  --max-size SIZE    only files of at most SIZE bytes\n"
    "  --text WORDS       only files and archive members whose descriptions (FILE_ID.DIZ,\n"
    "                     DESCRIPT.ION, archive comments) hold every one of the WORDS, or\n"
    "                     words that begin with them, in any case; PATTERN may be left out\n"
    "  --format FORMAT    table (the default), csv, json or jsonl (one JSON object a line);\n"
    "                     csv and json records carry the fields that export gives\n"
    "  --help             this text\n"
    "--category, --disk and --path may be given more than once; a file then passes any of\n"
    "their values. Lines of DISK1.IDX alone have no date: --newer and --older leave them out.\n"
    "\n"
    "Exit status: 0 when a file matches, 1 when none does, 2 for a bad argument or a\n"
    "catalogue that cannot be read.\n";

constexpr std::string_view kExportHelp =
    "Writes the whole catalogue to standard output: one record per line of DISK1.IDX of\n"
    "the catalogue folder, in the order of the file, with the fields disk_id, name,\n"
    "extension, size, category, category_name and type. The type is file, directory (a\n"
    "subdirectory's line, without a size) or volume-label (a line of the listing's\n"
    "header, without a size). A diskette recorded in DIZORUZ.DB gives every entry of every\n"
    "folder in place of its lines, each with the fields path, modified, attributes\n"
    "(letters of R H S D A), crc32, md5 and sha1 after the others (empty or null for the\n"
    "lines of other diskettes); an entry in a folder has the category of the folder.\n"
    "CSV (the default) follows RFC 4180 with a heading line;\n"
    "JSON is an array of objects; JSON Lines (jsonl) one object a line. Texts are in UTF-8.\n"
    "html is one self-contained page to open in a browser: a cover with the totals, a\n"
    "section per category, the diskettes with their labels and trees, a search box that\n"
    "takes the patterns of find, and sortable columns; it fetches nothing.\n"
    "\n"
    "Options:\n"
    "  --format FORMAT  csv (the default), json, jsonl or html\n"
    "  --help           this text\n"
    "\n"
    "Exit status: 0, or 2 for a bad argument or a catalogue that cannot be read.\n";

constexpr std::string_view kDuplicatesHelp =
    "Lists the files that are on more than one diskette: those of the same name,\n"
    "extension and size, grouped, with every copy's diskette and category. Directories\n"
    "and the listing's header lines are never grouped.\n"
    "\n"
    "Options:\n"
    "  --by name|size   name: the same name and extension suffice, the sizes may differ;\n"
    "                   size: the size must be the same too (the default);\n"
    "                   content: files of the same contents (SHA-1), whatever their\n"
    "                   names, on the diskettes recorded in DIZORUZ.DB; empty files aside\n"
    "  --format FORMAT  table (the default), csv, json or jsonl; their records carry\n"
    "                   the number of their group\n"
    "  --help           this text\n"
    "\n"
    "Exit status: 0 when some file is on more than one diskette, 1 when none is, 2 for a\n"
    "bad argument or a catalogue that cannot be read.\n";

constexpr std::string_view kDisksHelp =
    "Lists the diskettes of the catalogue: those recorded in DIZORUZ.DB with their volume\n"
    "label, serial number, file system, free and total bytes, number of files (at any\n"
    "depth), source and the image's SHA-1; the others, known from DISK1.IDX alone, with\n"
    "the number of their lines.\n"
    "\n"
    "Exit status: 0, or 2 for a bad argument or a catalogue that cannot be read.\n";

constexpr std::string_view kShowHelp =
    "Prints one diskette's tree: its volume and every entry of every folder with size,\n"
    "date, attributes, category and SHA-1, from DIZORUZ.DB; a diskette without a record\n"
    "shows its lines of DISK1.IDX.\n"
    "\n"
    "Exit status: 0, 1 when the catalogue has no such diskette, 2 for a bad argument or a\n"
    "catalogue that cannot be read.\n";

constexpr std::string_view kScanHelp =
    "Records in DIZORUZ.DB a diskette that was indexed before the database was kept: the\n"
    "folder, image or device SOURCE as diskette DISKID (one the catalogue has counted).\n"
    "DISK1.IDX and the other DOS files are not touched. An earlier record of DISKID is\n"
    "replaced.\n"
    "\n"
    "Options:\n"
    "  --feed-log     record every image that FEED.LOG names, under the DiskId it names\n"
    "  --feed FOLDER  the folder of the feed whose images FEED.LOG names relative to it\n"
    "                 (or of its list); by default the catalogue folder\n"
    "  --help         this text\n"
    "\n"
    "Exit status: 0 when every diskette was recorded, 1 when one could not be, 2 for a bad\n"
    "argument or a catalogue that cannot be read.\n";

constexpr std::string_view kMatchHelp =
    "Matches the diskettes recorded in DIZORUZ.DB against DAT files in the Logiqx XML form\n"
    "that preservation projects publish: every image and every file by SHA-1, or by CRC32\n"
    "and size where the DAT gives no SHA-1. Each diskette is known (a record for each of\n"
    "its images or files a DAT names: the DAT, the game and the rom) or unknown.\n"
    "Diskettes known from DISK1.IDX alone have no checksums and are not listed.\n"
    "\n"
    "Options:\n"
    "  --missing        also the entries of the DATs that no diskette holds\n"
    "  --format FORMAT  table (the default), csv, json or jsonl, with the fields disk_id,\n"
    "                   path (empty for the image), status (known, unknown, missing), dat,\n"
    "                   game, rom, size, crc32, sha1 and by (sha1 or crc32+size)\n"
    "  --help           this text\n"
    "\n"
    "Exit status: 0 when something matched, 1 when nothing did, 2 for a bad argument, a DAT\n"
    "or a catalogue that cannot be read.\n";

// Apply checks a value against the option's own list before it parses the format, which is why
// "html" is refused outside export and "table" is refused by export.
constexpr std::string_view kTableFormats[] = {"table", "csv", "json", "jsonl"};
constexpr std::string_view kExportFormats[] = {"csv", "json", "jsonl", "html"};
// "size" sets no flag of its own: it is the case where by_name and by_content are both false.
constexpr std::string_view kKeys[] = {"name", "size", "content"};
constexpr OptionEntry kHelpOption = {"--help", OptionValue::kNone, "", {}};

constexpr OptionEntry kFindOptions[] = {
    {"--category", OptionValue::kText, "N|NAME", {}},
    {"--disk", OptionValue::kText, "DISKID|N", {}},
    {"--path", OptionValue::kText, "FOLDER", {}},
    {"--newer", OptionValue::kText, "DATE", {}},
    {"--older", OptionValue::kText, "DATE", {}},
    {"--min-size", OptionValue::kText, "SIZE", {}},
    {"--max-size", OptionValue::kText, "SIZE", {}},
    {"--text", OptionValue::kText, "WORDS", {}},
    {"--format", OptionValue::kChoice, "FORMAT", kTableFormats},
    kHelpOption,
};
constexpr OptionEntry kExportOptions[] = {
    {"--format", OptionValue::kChoice, "FORMAT", kExportFormats},
    kHelpOption,
};
constexpr OptionEntry kDuplicatesOptions[] = {
    {"--by", OptionValue::kChoice, "KEY", kKeys},
    {"--format", OptionValue::kChoice, "FORMAT", kTableFormats},
    kHelpOption,
};

constexpr OptionEntry kDisksOptions[] = {
    {"--format", OptionValue::kChoice, "FORMAT", kTableFormats},
    kHelpOption,
};
constexpr OptionEntry kShowOptions[] = {kHelpOption};
constexpr OptionEntry kScanOptions[] = {
    {"--feed-log", OptionValue::kNone, "", {}},
    {"--feed", OptionValue::kFolder, "FOLDER", {}},
    kHelpOption,
};

constexpr OptionEntry kMatchOptions[] = {
    {"--missing", OptionValue::kNone, "", {}},
    {"--format", OptionValue::kChoice, "FORMAT", kTableFormats},
    kHelpOption,
};

// kCommands refers to these entries by index, so a command put in the middle shifts every later
// one and both tables must be changed together.
constexpr CommandOptions kSpecs[] = {
    {"find", kFindOptions, OptionValue::kText, "PATTERN..."},
    {"export", kExportOptions, OptionValue::kNone, ""},
    {"duplicates", kDuplicatesOptions, OptionValue::kNone, ""},
    {"disks", kDisksOptions, OptionValue::kNone, ""},
    {"show", kShowOptions, OptionValue::kText, "DISKID|N"},
    {"scan", kScanOptions, OptionValue::kText, "[DISKID|N SOURCE]"},
    {"match", kMatchOptions, OptionValue::kFile, "FILE.dat..."},
};

// Ties a command's option table to the value that parsing and dispatch branch on, and to its help
// text. The reference points into kSpecs, which lives as long as the program.
struct CommandInfo {
  const CommandOptions& options;
  Command command;
  std::string_view help;
};

const CommandInfo kCommands[] = {
    {kSpecs[0], Command::kFind, kFindHelp},
    {kSpecs[1], Command::kExport, kExportHelp},
    {kSpecs[2], Command::kDuplicates, kDuplicatesHelp},
    {kSpecs[3], Command::kDisks, kDisksHelp},
    {kSpecs[4], Command::kShow, kShowHelp},
    {kSpecs[5], Command::kScan, kScanHelp},
    {kSpecs[6], Command::kMatch, kMatchHelp},
};

// Names are compared exactly, case included. IsQueryCommand and RunQuery both ask here, so they
// agree on what a query command is.
const CommandInfo* FindCommand(std::string_view name) {
  for (const CommandInfo& info : kCommands) {
    if (info.options.name == name) return &info;
  }
  return nullptr;
}

// One structure serves all commands; a field whose option a command's table lacks keeps its
// default, so methods can read it without asking which command runs.
struct Options {
  bool help = false;
  OutputFormat format = OutputFormat::kTable;
  bool by_name = false;
  bool by_content = false;
  bool feed_log = false;
  bool html = false;  // export --format html
  bool missing = false;
  std::vector<std::string> patterns;  // find's PATTERNs; the operands of show and scan
  std::vector<std::string> categories;
  std::vector<std::string> disks;
  std::vector<std::string> folders;
  // Kept as typed: EntryFilter::Build reads the dates and sizes, so a malformed one is reported by
  // Find, after the catalogue has been opened.
  std::string newer, older, min_size, max_size;
  std::vector<std::string> words;  // find --text
  std::string feed;                // scan --feed-log: the feed's folder
};

enum class Flag {
  kHelp,
  kFormat,
  kCategory,
  kDisk,
  kBy,
  kPath,
  kNewer,
  kOlder,
  kMinSize,
  kMaxSize,
  kFeedLog,
  kFeed,
  kMissing,
  kText
};

// Maps the option texts of the tables above to the cases of Apply. A new option needs an entry
// here as well as in its command's table.
constexpr struct {
  std::string_view name;
  Flag flag;
} kFlagNames[] = {
    {"--help", Flag::kHelp},
    {"--format", Flag::kFormat},
    {"--category", Flag::kCategory},
    {"--disk", Flag::kDisk},
    {"--by", Flag::kBy},
    {"--path", Flag::kPath},
    {"--newer", Flag::kNewer},
    {"--older", Flag::kOlder},
    {"--min-size", Flag::kMinSize},
    {"--max-size", Flag::kMaxSize},
    {"--feed-log", Flag::kFeedLog},
    {"--feed", Flag::kFeed},
    {"--missing", Flag::kMissing},
    {"--text", Flag::kText},
};

Flag FlagOf(const OptionEntry& option) {
  for (const auto& known : kFlagNames) {
    if (known.name == option.flag) return known.flag;
  }
  // An option missing from kFlagNames ends up here and would act as --help.
  return Flag::kHelp;
}

bool IsChoice(const OptionEntry& option, std::string_view value) {
  return std::find(option.choices.begin(), option.choices.end(), value) != option.choices.end();
}

// Stores one option. Those kept in lists add up when repeated; of the single values the last one
// given wins.
bool Apply(const OptionEntry& option, const std::string& value, Options& options,
           std::string& error) {
  switch (FlagOf(option)) {
    case Flag::kHelp:
      options.help = true;
      return true;
    case Flag::kFormat:
      // Assigned on every --format, so "--format html --format csv" ends as CSV. The page has no
      // OutputFormat and therefore returns before ParseOutputFormat is asked.
      options.html = value == "html" && IsChoice(option, value);
      if (options.html) return true;
      if (!IsChoice(option, value) || !ParseOutputFormat(value, options.format)) {
        error = "unknown format '" + value + "'";
        return false;
      }
      return true;
    case Flag::kCategory:
      options.categories.push_back(value);
      return true;
    case Flag::kDisk:
      options.disks.push_back(value);
      return true;
    case Flag::kBy:
      if (!IsChoice(option, value)) {
        error = "--by takes name, size or content, not '" + value + "'";
        return false;
      }
      // Both flags are set anew each time: "--by name --by content" leaves by_name false and
      // by_content true.
      options.by_name = value == "name";
      options.by_content = value == "content";
      return true;
    case Flag::kPath:
      options.folders.push_back(value);
      return true;
    case Flag::kNewer:
      options.newer = value;
      return true;
    case Flag::kOlder:
      options.older = value;
      return true;
    case Flag::kMinSize:
      options.min_size = value;
      return true;
    case Flag::kMaxSize:
      options.max_size = value;
      return true;
    case Flag::kFeedLog:
      options.feed_log = true;
      return true;
    case Flag::kFeed:
      options.feed = value;
      return true;
    case Flag::kMissing:
      options.missing = true;
      return true;
    // Splits at blanks and drops the empty pieces: "old  game" gives "old" and "game". The words
    // of several --text options are gathered in one list, and a result must have them all.
    case Flag::kText: {
      size_t start = 0;
      while (start < value.size()) {
        // find gives npos after the last blank; the minimum turns that into the end of the value,
        // so the last word is taken and the loop ends.
        const size_t end = std::min(value.find(' ', start), value.size());
        if (end > start) options.words.push_back(value.substr(start, end - start));
        start = end + 1;
      }
      if (options.words.empty()) {
        error = "--text takes one or more words";
        return false;
      }
      return true;
    }
  }
  return false;
}

// "--flag value" and "--flag=value"; "--" ends the options.
bool ParseOptions(const CommandOptions& table, Command command,
                  const std::vector<std::string>& args, Options& options, std::string& error) {
  // Export has no table format. The default is set before the arguments are read so that --format
  // can still replace it.
  if (command == Command::kExport) options.format = OutputFormat::kCsv;
  bool options_ended = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Empty arguments and a lone "-" are operands. Whatever the command, operands are gathered in
    // `patterns`.
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      if (table.operands == OptionValue::kNone) {
        error = "unexpected argument '" + arg + "'";
        return false;
      }
      options.patterns.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    // The cut is at the first '=', so a value may hold others: "--path=A=B" gives "A=B". Without
    // one, npos makes substr take the whole argument as the name.
    const size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    const OptionEntry* info = nullptr;
    // The full spelling is needed; shortened option names are not accepted.
    for (const OptionEntry& known : table.options) {
      if (known.flag == name) info = &known;
    }
    if (info == nullptr) {
      error = "unknown option '" + name + "'";
      return false;
    }
    std::string value;
    if (equals != std::string::npos) {
      if (info->value == OptionValue::kNone) {
        error = "option '" + name + "' takes no value";
        return false;
      }
      value = arg.substr(equals + 1);
    } else if (info->value != OptionValue::kNone) {
      // The following argument is consumed as the value even when it begins with '-'.
      if (++i == args.size()) {
        error = "option '" + name + "' needs a value";
        return false;
      }
      value = args[i];
    }
    if (!Apply(*info, value, options, error)) return false;
  }
  // Help needs no operands, so the counts below are skipped. A bad option anywhere in the line has
  // already been reported by now, even one after --help.
  if (options.help) return true;
  // Counted before "*" may be added, so the checks below see what the user typed.
  const size_t given = options.patterns.size();
  // Asked for words, find looks at every name unless told otherwise.
  if (command == Command::kFind && given == 0 && !options.words.empty()) {
    options.patterns.push_back("*");
  } else if (command == Command::kFind && given == 0) {
    error = "no PATTERN given";
    return false;
  }
  if (command == Command::kMatch && given == 0) {
    error = "no DAT file given";
    return false;
  }
  if (command == Command::kShow && given != 1) {
    error = given == 0 ? "no DISKID given" : "one DISKID, not " + std::to_string(given);
    return false;
  }
  if (command == Command::kScan && !options.feed.empty() && !options.feed_log) {
    error = "--feed goes with --feed-log";
    return false;
  }
  // Two forms exclude each other: --feed-log with no operands, or exactly a DISKID and a SOURCE.
  // Scan relies on this when it reads patterns[0] and patterns[1].
  if (command == Command::kScan && (options.feed_log ? given != 0 : given != 2)) {
    error = options.feed_log ? "--feed-log takes no DISKID or SOURCE"
                             : "DISKID and SOURCE, or --feed-log, are wanted";
    return false;
  }
  return true;
}

// Fills in what an index line knows. The details stay unset here; for lines given by
// ForEachCatalogueEntry the path is added there.
ResultRecord RecordOf(const IndexEntry& entry, const CategoryNames& names) {
  ResultRecord record;
  record.disk_id = entry.disk_id;
  record.name = entry.name;
  record.extension = entry.extension;
  record.size = entry.size;
  record.category = entry.category;
  record.category_name = names.NameOf(entry.category);
  record.kind = entry.kind;
  return record;
}

// Joins a number with its wording: 1 gives "1 file found", while 0 and 2 give "0 files found" and
// "2 files found".
std::string CountOf(long long count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// Runs a command over the catalogue of one directory.
class QueryRun {
 public:
  // `command` is kept as a view and must outlive the object; RunQuery passes the name from the
  // static table. The catalogue's files are read from Open on, so an object can be made just to
  // report a bad argument.
  QueryRun(std::string_view command, const std::string& directory, std::FILE* out, std::FILE* err)
      : command_(command), out_(out), err_(err), dos_(directory) {}
  ~QueryRun() {
    if (index_.fd >= 0) dos_.Close(index_);
  }
  // A copy would hold the same index handle, and both destructors would close it.
  QueryRun(const QueryRun&) = delete;
  QueryRun& operator=(const QueryRun&) = delete;

  // Prints the message under the command's name and returns kTrouble, so that a method can report
  // and leave in one statement.
  int Fail(const std::string& message) {
    std::fprintf(err_, "dizoruz: %.*s: %s\n", static_cast<int>(command_.size()), command_.data(),
                 message.c_str());
    return kTrouble;
  }

  // Both files for reading only; a missing FILTYPS.DAT leaves the categories unnamed. The
  // catalogue database too, when `with_database`; a missing one holds no diskette. `facts`:
  // the diskettes' labels and the like are read too.
  bool Open(bool with_database, bool facts) {
    std::string error;
    if (!names_.Load(dos_, error)) {
      Fail(error);
      return false;
    }
    if (const DosError failed = dos_.Open("DISK1.IDX", DosOpen::kReadExisting, index_)) {
      // Most often the query ran outside the catalogue's folder.
      Fail(failed.number == kErrFileNotFound
               ? failed.detail + " (no catalogue here: name its folder with -C DIR or DIZORUZ_DIR)"
               : failed.detail);
      return false;
    }
    if (with_database) {
      // The outcomes differ in what follows: an unreadable database is mentioned and the query
      // goes on with the index, a refused one ends it.
      switch (recorded_.Open(dos_, error, facts)) {
        case RecordedCatalog::Opened::kOpened:
          break;
        case RecordedCatalog::Opened::kUnreadable:
          SayUnreadable(error);
          break;
        case RecordedCatalog::Opened::kRefused:
          // Its records are likely sound: an answer from DISK1.IDX alone would pass for
          // the whole one. A newer DIZORUZ reads it.
          Fail(error);
          return false;
      }
    }
    return true;
  }

  // A database that cannot be read, or failed while it was read: said once, and the
  // answers come from DISK1.IDX alone from then on.
  void Unreadable(const DbError& failed) {
    // The object is already emptied of nothing here but its standing: after this call the callers
    // test recorded_.Empty() to learn that they must turn to the index.
    SayUnreadable(failed.what());
    recorded_.SetUnreadable();
  }

  // Works in two stages. Matching entries of recorded diskettes are first read from the database
  // and kept in the writer; then a walk over the catalogue writes them where their diskette stands
  // and tests the index lines of the other diskettes on the way.
  int Find(const Options& options) {
    EntryFilter entry_filter;
    std::string error;
    if (!entry_filter.Build(options.patterns, options.folders, options.newer, options.older,
                            options.min_size, options.max_size, error)) {
      return Fail(error);
    }
    // With a database, or asked what the index alone does not say, the patterns are the
    // entry filter's; the index's own filter keeps the categories and diskettes.
    const bool by_text = !options.words.empty();
    FindFilter filter;
    // A lambda because it runs again after a database failure: with the database gone, a plain
    // pattern search goes back to the index filter, and the filter built with "*" would let every
    // name through.
    const auto build_filter = [&] {
      const bool whole = !recorded_.Empty() || entry_filter.AsksMore() || by_text;
      filter = FindFilter();
      // For 'GAME*' with a recorded diskette, the index filter gets "*" and entry_filter tests
      // GAME*; with no database and no further conditions the index filter tests GAME* itself.
      return filter.Build(whole ? std::vector<std::string>{"*"} : options.patterns,
                          options.categories, options.disks, names_, error);
    };
    if (!build_filter()) return Fail(error);
    // The recorded entries are tested inside the database, and only those that pass are
    // read out, all before the first result is written: a database that fails meanwhile
    // leaves the answer to DISK1.IDX alone. They are formatted as they come, kept by the
    // writer in the order of the diskettes' records.
    std::optional<ResultWriter> writer;
    // Replacing the writer also discards its kept records. Whether details are shown depends on
    // the database at the moment of the call.
    const auto make_writer = [&] {
      writer.emplace(out_, options.format, false);
      if (!recorded_.Empty()) writer->SetDetailed();
      Prepare(*writer);
    };
    make_writer();
    // Maps a diskette's id to the half-open range of its kept records: the first index and the one
    // after the last.
    std::unordered_map<int64_t, std::pair<size_t, size_t>> of_diskette;  // kept records
    if (!recorded_.Empty()) {
      NoteRecordedLines();  // their categories first
      try {
        std::set<std::pair<int64_t, std::string>> described;
        // Asked once for all diskettes, so that each result below needs just a lookup by diskette
        // and path.
        if (by_text) described = recorded_.PathsDescribedWith(options.words);
        recorded_.ForEachEntryWhere(
            [&](std::string_view path, std::string_view modified, std::optional<uint64_t> bytes) {
              return entry_filter.Passes(path, modified, bytes);
            },
            entry_filter.Narrowing(),
            [&](const RecordedResult& result) {
              // The words and the index filter are tested here; names, dates and sizes were
              // already tested by the predicate handed to the database.
              if (by_text && !described.contains({result.diskette, result.path})) return;
              if (!filter.Passes(result.AsIndexEntry())) return;
              auto& range = of_diskette[result.diskette];
              // Read before Keep, so it is the index the new record will get. If 5 records are
              // kept already, a diskette's first match turns {0, 0} into {5, 5} and then {5, 6},
              // its second into {5, 7}. This needs the records of one diskette to arrive in a row.
              const size_t kept = writer->KeptCount();
              if (range.first == range.second) range = {kept, kept};
              writer->Keep(result.Record(names_));
              ++range.second;
            });
      } catch (const DbError& failed) {
        // Undoes the first stage entirely: the ranges would point at records of the discarded
        // writer. Nothing has been written yet, so the answer can start afresh from the index.
        Unreadable(failed);
        of_diskette.clear();
        make_writer();  // nothing kept, and no details
        if (!build_filter()) return Fail(error);
      }
    }
    // Worked out again, because a failure above may have emptied recorded_ and changed the answer.
    const bool whole = !recorded_.Empty() || entry_filter.AsksMore() || by_text;
    long long found = 0;
    if (whole) {
      // Receives the lines of diskettes without a record. In a search by words they are all turned
      // down, so the count then comes from the kept records alone.
      const auto take = [&](const IndexEntry& entry, const ResultRecord& record,
                            std::optional<uint64_t> bytes) {
        // Descriptions are known only for recorded diskettes.
        if (by_text || !filter.Passes(entry) ||
            !entry_filter.Passes(record.detail.path, record.detail.modified, bytes)) {
          return;
        }
        writer->Write(record);
        ++found;
      };
      // A diskette without a match still counts as given, which keeps its index lines from being
      // tested as though it had no record.
      ForEachCatalogueEntry(take, [&](const RecordedDiskette& diskette) {
        const auto range = of_diskette.find(diskette.id);
        if (range == of_diskette.end()) return;
        for (size_t i = range->second.first; i < range->second.second; ++i) {
          writer->WriteKept(i);
          ++found;
        }
      });
    } else {
      // Without a database or further conditions the index filter holds the patterns itself, and
      // the lines need no path or size in bytes.
      ForEachLine([&](std::string_view line) {
        const IndexEntry entry = ParseIndexLine(line);
        if (!filter.Passes(entry)) return;
        writer->Write(RecordOf(entry, names_));
        ++found;
      });
    }
    return Finish(*writer, CountOf(found, "file found", "files found"),
                  found > 0 ? kFound : kNothingFound);
  }

  // An empty catalogue is still a successful export: the status is kFound however many records are
  // written.
  int Export(const Options& options) {
    if (options.html) return ExportPage();
    ResultWriter writer(out_, options.format, false);
    Prepare(writer);
    // Details are switched on when some diskette is recorded; otherwise the lines are written
    // straight in index order, without the extra fields.
    if (!recorded_.Empty()) {
      writer.SetDetailed();
      ForEachExported([&](const IndexEntry&, const ResultRecord& record, std::optional<uint64_t>) {
        writer.Write(record);
      });
    } else {
      ForEachLine(
          [&](std::string_view line) { writer.Write(RecordOf(ParseIndexLine(line), names_)); });
    }
    return Finish(writer, {}, kFound);
  }

  int Duplicates(const Options& options) {
    if (options.by_content) return DuplicateContents(options);
    // Groups can be formed only after the last line, as a copy may stand anywhere in the index. By
    // name or size, recorded diskettes are compared through their index lines too.
    DuplicateFinder finder(options.by_name);
    ForEachLine([&](std::string_view line) { finder.Add(ParseIndexLine(line)); });
    ResultWriter writer(out_, options.format, true);
    Prepare(writer);
    long long copies = 0;
    // Also counts the copies into `copies`, so it has to run before the footer is put together.
    const long long groups = finder.WriteGroups(writer, names_, copies);
    return Finish(writer,
                  CountOf(groups, "file", "files") + " on more than one diskette, " +
                      CountOf(copies, "copy", "copies"),
                  groups > 0 ? kFound : kNothingFound);
  }

  int Disks(const Options& options) {
    CatalogueAccess access = Access();
    return Finish(ListDisks(access, options.format));
  }

  int Show(const Options& options) {
    CatalogueAccess access = Access();
    // ParseOptions has made sure that there is exactly one operand.
    return Finish(ShowDisk(access, options.patterns[0]));
  }

  int Match(const Options& options) {
    CatalogueAccess access = Access();
    return Finish(MatchDats(access, options.patterns, options.missing, options.format));
  }

  // The status of the scan is handed back as it is, without the flush and the notes that Finish
  // adds for the other commands.
  int Scan(const Options& options) {
    CatalogueAccess access = Access();
    return options.feed_log ? ScanFeedLog(access, options.feed)
                            : ScanDisk(access, options.patterns[0], options.patterns[1]);
  }

 private:
  // The catalogue as one HTML page: every record export gives, and the diskettes.
  int ExportPage() {
    // Everything is gathered before a byte is written, so a database that fails halfway still
    // leaves a whole page to print.
    HtmlCatalogue page;
    ForEachExported([&](const IndexEntry&, const ResultRecord& record,
                        std::optional<uint64_t> bytes) { page.Add(record, bytes); },
                    false);
    CatalogReader* reader = recorded_.Reader();
    try {
      for (const RecordedDiskette& diskette : recorded_.Diskettes()) {
        page.AddDiskette(diskette);
        // Without a reader the diskette still gets its place on the page, just without members or
        // descriptions.
        if (reader == nullptr) continue;
        reader->ForEachMember(
            diskette.id, [&](const RecordedMember& member) { page.AddMember(diskette, member); });
        for (const RecordedDescription& description : reader->Descriptions(diskette.id)) {
          page.AddDescription(diskette, description);
        }
      }
    } catch (const DbError& error) {
      Unreadable(error);  // the page holds what was read before
    }
    // From here on the steps are those of Finish, which cannot be used because the page writes
    // without a ResultWriter.
    if (!page.Write(out_)) {
      return Fail(std::string("write(standard output): ") + std::strerror(errno));
    }
    SayLeftOut();
    if (!read_error_.empty()) return Fail(read_error_);
    return kFound;
  }

  // Files of the same contents on recorded diskettes, by SHA-1; directories have none.
  int DuplicateContents(const Options& options) {
    // Passes over the index so that recorded files can be given the categories of their lines.
    NoteRecordedLines();
    ResultWriter writer(out_, options.format, true);
    writer.SetDetailed();
    Prepare(writer);
    long long groups = 0, copies = 0;
    try {
      for (const std::vector<RecordedResult>& group : recorded_.SharedContents()) {
        // Raised before the group is written, so that group numbers begin at 1 and every copy in a
        // group carries the same one.
        ++groups;
        for (const RecordedResult& copy : group) {
          writer.Write(copy.Record(names_, static_cast<int>(groups)));
          ++copies;
        }
      }
    } catch (const DbError& error) {
      // Groups written before the failure stay in the output and in the counts. Index lines have
      // no checksums, so nothing can stand in for the rest.
      Unreadable(error);
    }
    // After a failure recorded_ is empty too; the flag tells that case, already reported, from a
    // catalogue in which nothing is recorded.
    if (recorded_.Empty() && !said_unreadable_) {
      std::fprintf(err_,
                   "dizoruz: duplicates: no diskette is recorded in DIZORUZ.DB; contents are "
                   "known only for recorded ones (dizoruz scan records older diskettes)\n");
    }
    return Finish(writer,
                  CountOf(groups, "content", "contents") + " on more than one diskette, " +
                      CountOf(copies, "copy", "copies"),
                  groups > 0 ? kFound : kNothingFound);
  }

  // Every record that export gives, in its order: each recorded diskette's entries whole,
  // the members of its archives after each archive unless `members` is false (the page
  // lists them on their own).
  template <typename Take>
  void ForEachExported(Take take, bool members = true) {
    // The index lines go to the caller's function directly, while recorded diskettes are read from
    // the database as their turn comes.
    ForEachCatalogueEntry(take, [&](const RecordedDiskette& diskette) {
      recorded_.ForEachEntry(diskette, [&](const RecordedResult& result) {
        if (result.member && !members) return;
        take(result.AsIndexEntry(), result.Record(names_), result.bytes);
      });
    });
  }

  // The categories of the lines of recorded diskettes, and the order of the diskettes'
  // first lines; whether the index has lines of other diskettes.
  void NoteRecordedLines() {
    // Find calls this before its database search and ForEachCatalogueEntry calls it again; the
    // flag keeps the second call from reading the index once more.
    if (recorded_.Empty() || lines_noted_) return;
    lines_noted_ = true;
    std::set<const RecordedDiskette*> seen;
    ForEachLine([&](std::string_view line) {
      const IndexEntry entry = ParseIndexLine(line);
      const RecordedDiskette* diskette = recorded_.Recorded(entry.disk_id);
      if (diskette == nullptr) {
        other_lines_ = true;
        return;
      }
      // Lines of one diskette mostly stand together, so the comparison with the last one spares a
      // set lookup; the set catches a diskette that comes back later. Lines of A, A, B, A give the
      // order A, B.
      if (first_lines_.empty() || first_lines_.back() != diskette) {
        if (seen.insert(diskette).second) first_lines_.push_back(diskette);
      }
      recorded_.NoteLine(entry);
    });
  }

  // Every entry of the catalogue: a recorded diskette's entries, given by `give_recorded`,
  // where its first line stands in the index, the lines of the other diskettes as they are,
  // then the recorded diskettes that have no line. `take` gets a line as the index filter
  // reads it, its record and its size in bytes (none for a directory or a header line).
  // `give_recorded` gives all of a diskette or, failing to read it (DbError), nothing: then
  // its lines stand for it, and for every diskette not given yet.
  template <typename Take, typename Give>
  void ForEachCatalogueEntry(Take take, Give give_recorded) {
    NoteRecordedLines();
    // Of char rather than bool, because `give` takes a reference to an element, which vector<bool>
    // cannot provide as char&.
    std::vector<char> given(recorded_.Diskettes().size());  // by their places
    std::set<std::string, std::less<>> given_ids;  // their DiskIds, once the database failed
    const auto give = [&](const RecordedDiskette& diskette) {
      char& done = given[recorded_.PlaceOf(diskette)];
      // A diskette is met again at each of its lines and in the last loop; it is given the first
      // time only.
      if (done) return;
      try {
        give_recorded(diskette);
        // Set after give_recorded has returned. If it throws, the diskette stays unmarked and its
        // index lines are used in its place.
        done = 1;
      } catch (const DbError& failed) {
        // The DiskIds are copied out before Unreadable sets the database aside, since a line can
        // then no longer be recognised as that of a recorded diskette through recorded_.
        for (size_t place = 0; place < given.size(); ++place) {
          if (given[place]) given_ids.insert(recorded_.DiskIdAt(place));
        }
        Unreadable(failed);
      }
    };
    std::string path;
    const auto take_line = [&](const IndexEntry& entry) {
      ResultRecord record = RecordOf(entry, names_);
      // README with the extension TXT becomes README.TXT; without an extension no dot is added.
      // Path filters thus see the line as an entry in the root folder.
      path.assign(entry.name);
      if (!entry.extension.empty()) path.append(".").append(entry.extension);
      record.detail.path = path;
      std::optional<uint64_t> bytes;
      // Only a size made wholly of digits is turned into a number; anything else leaves `bytes`
      // without a value, not at 0.
      if (entry.kind == EntryKind::kFile && !entry.size.empty() &&
          entry.size.find_first_not_of("0123456789") == std::string_view::npos) {
        bytes = static_cast<uint64_t>(TextValue(entry.size));
      }
      take(entry, record, bytes);
    };
    // Only recorded diskettes' lines: their order is known already.
    const bool ordered = !recorded_.Empty() && !other_lines_;
    if (ordered) {
      for (const RecordedDiskette* diskette : first_lines_) {
        if (recorded_.Empty()) break;
        give(*diskette);
      }
    }
    // Also the way out when the database fails in the loop above. With A, B and C in order and B
    // failing, given_ids holds A, and this pass gives the lines of B and C.
    if (!ordered || recorded_.Empty()) {
      ForEachLine([&](std::string_view line) {
        const IndexEntry entry = ParseIndexLine(line);
        if (const RecordedDiskette* diskette = recorded_.Recorded(entry.disk_id)) {
          give(*diskette);
          // Still not empty means that the diskette has been given and its line is covered. After
          // a failure control goes on, so the very line that brought the failure to light is not
          // lost.
          if (!recorded_.Empty()) return;
        }
        // After a failure, what was given before stays given.
        if (!given_ids.empty() && given_ids.contains(entry.disk_id)) return;
        take_line(entry);
      });
    }
    // Diskettes already given return at once, so this adds those without a line in the index.
    // After a failure there is nothing left to add.
    for (const RecordedDiskette& diskette : recorded_.Diskettes()) {
      if (recorded_.Empty()) break;
      give(diskette);
    }
  }

  CatalogueAccess Access() {
    // The functions inside capture `this`, so the result must not outlive the QueryRun. They let
    // the disk commands read lines and report a failed database through the same state as the
    // methods here.
    return CatalogueAccess{
        out_,
        err_,
        dos_,
        names_,
        recorded_,
        [this](const std::function<void(const IndexEntry&)>& take) {
          ForEachLine([&](std::string_view line) { take(ParseIndexLine(line)); });
        },
        [this](const DbError& failed) { Unreadable(failed); }};
  }

  // The status of a command that wrote its own output: a failed read makes it 2.
  int Finish(int status) {
    // The flush comes first: until then a full disk or a closed pipe may not have shown itself.
    if (std::fflush(out_) != 0) {
      return Fail(std::string("write(standard output): ") + std::strerror(errno));
    }
    SayLeftOut();
    if (!read_error_.empty()) return Fail(read_error_);
    return status;
  }

  // Every whole line of the index up to the end of the data at that moment, each pass from
  // its start (a query may pass more than once). A failed read ends the lines and is kept
  // for `Finish`, and so is what the reader left out.
  template <typename Take>
  void ForEachLine(Take take) {
    IndexLines lines(dos_, index_);
    // One string serves all lines, so `take` must not keep the view it gets beyond the call.
    std::string line;
    while (lines.Next(line)) take(std::string_view(line));
    // Set only on failure, so a later pass that succeeds does not wipe out an earlier error.
    if (lines.Error()) read_error_ = lines.Error().detail;
    // Each pass replaces the note, which therefore appears once however often the index was read.
    left_out_ = LeftOutNote("DISK1.IDX", lines);
  }

  // A table's DiskId column is as wide as the DiskId of the diskette indexed next, the
  // longest one as long as the DiskCounter only grows.
  void Prepare(ResultWriter& writer) const {
    // The width follows the counter plus one: when that goes from 99 to 100, the column grows by a
    // character. The lower bound leaves room for a blank and one digit after the prefix.
    const size_t newest = kDiskIdPrefix.size() + NumberText(names_.DiskCounter() + 1).size();
    writer.SetDiskWidth(std::max<size_t>(newest, kDiskIdPrefix.size() + 2));
  }

  // After the last line: a failed read or write makes the status 2.
  int Finish(ResultWriter& writer, std::string_view footer, int status) {
    writer.Finish(footer);
    // The error is asked of the writer, because errno may have changed since the write that
    // failed.
    if (!writer.Flush()) {
      return Fail(std::string("write(standard output): ") + std::strerror(writer.WriteError()));
    }
    SayLeftOut();
    if (!read_error_.empty()) return Fail(read_error_);
    return status;
  }

  void SayUnreadable(const std::string& why) {
    // Several steps of one query may run into the same database; the flag keeps the message to one
    // and also tells DuplicateContents that it was given.
    if (said_unreadable_) return;
    said_unreadable_ = true;
    std::fprintf(err_,
                 "dizoruz: %.*s: %s cannot be read (%s); the answer comes from DISK1.IDX "
                 "alone\n",
                 static_cast<int>(command_.size()), command_.data(), kCatalogDbName, why.c_str());
  }

  // What the index reader left out is said, and changes no status.
  void SayLeftOut() const {
    if (left_out_.empty()) return;
    std::fprintf(err_, "dizoruz: %.*s: %s\n", static_cast<int>(command_.size()), command_.data(),
                 left_out_.c_str());
  }

  std::string_view command_;
  std::FILE* out_;
  std::FILE* err_;
  DosFiles dos_;
  DosHandle index_;
  CategoryNames names_;
  RecordedCatalog recorded_;
  bool lines_noted_ = false;
  bool said_unreadable_ = false;
  std::vector<const RecordedDiskette*> first_lines_;  // by NoteRecordedLines
  // True once a line of an unrecorded diskette was seen; ForEachCatalogueEntry then has to read
  // the index again instead of relying on first_lines_.
  bool other_lines_ = false;
  std::string read_error_;
  std::string left_out_;  // a note on what the index reader left out
};

}  // namespace

bool IsQueryCommand(std::string_view name) { return FindCommand(name) != nullptr; }

int RunQuery(const std::vector<std::string>& args, const std::string& directory, std::FILE* out,
             std::FILE* err) {
  // An empty argument list takes the same way as an unknown name and is reported with an empty
  // name.
  const CommandInfo* info = args.empty() ? nullptr : FindCommand(args[0]);
  if (info == nullptr) {
    std::fprintf(err, "dizoruz: not a query command: '%s'\n", args.empty() ? "" : args[0].c_str());
    return kTrouble;
  }
  // Made before the arguments are parsed so that their errors can go through Fail; the catalogue
  // itself is opened further down.
  QueryRun run(info->options.name, directory, out, err);
  Options options;
  std::string error;
  if (!ParseOptions(info->options, info->command, args, options, error)) {
    run.Fail(error);
    std::fprintf(err, "Try 'dizoruz %s --help'.\n", args[0].c_str());
    return kTrouble;
  }
  // Answered before Open, so the help can be had from a folder without a catalogue.
  if (options.help) {
    const std::string usage = Synopsis("dizoruz [-C DIR]", info->options);
    std::fwrite(usage.data(), 1, usage.size(), out);
    std::fwrite(info->help.data(), 1, info->help.size(), out);
    return std::fflush(out) == 0 ? kFound : kTrouble;
  }
  // scan writes the database: it holds no read of it open meanwhile.
  // Only the lists of diskettes (and the page of the catalogue) show their labels and the
  // like.
  const bool facts = info->command == Command::kDisks || info->command == Command::kShow ||
                     info->command == Command::kMatch || options.html;
  // Open has already printed the reason, so nothing but the status is left to give.
  if (!run.Open(info->command != Command::kScan, facts)) return kTrouble;
  switch (info->command) {
    case Command::kFind:
      return run.Find(options);
    case Command::kExport:
      return run.Export(options);
    case Command::kDuplicates:
      return run.Duplicates(options);
    case Command::kDisks:
      return run.Disks(options);
    case Command::kShow:
      return run.Show(options);
    case Command::kScan:
      return run.Scan(options);
    case Command::kMatch:
      return run.Match(options);
  }
  return kTrouble;
}

int RunQueryCommand(int argc, char** argv) {
  // Here argv[0] has to be the name of the subcommand, which RunQuery looks up first; the
  // catalogue is that of the current folder.
  return RunQuery(std::vector<std::string>(argv, argv + argc), ".", stdout, stderr);
}

// The span refers to a static table, so it stays valid for the whole run of the program.
std::span<const CommandOptions> QueryCommandOptionss() { return kSpecs; }

std::string_view QueryCommandsHelp() {
  return "Commands (the queries read FILTYPS.DAT and DISK1.IDX of the catalogue folder and\n"
         "write nothing, so they may run while the program is indexing):\n"
         "  dizoruz find [OPTIONS] PATTERN...  the files whose name matches a PATTERN\n"
         "                                     ('*.BAS', 'LETTER?.TXT', 'GAME*')\n"
         "  dizoruz export [--format FORMAT]   the whole catalogue, one record a line\n"
         "  dizoruz duplicates [--by name]     the files on more than one diskette\n"
         "  dizoruz disks                      the diskettes, with label, serial, free space\n"
         "  dizoruz show DISKID                one diskette's tree, from DIZORUZ.DB\n"
         "  dizoruz scan DISKID SOURCE         record an older diskette in DIZORUZ.DB (or\n"
         "                                     all of FEED.LOG's images: scan --feed-log)\n"
         "  dizoruz match FILE.dat...          the recorded diskettes a DAT file knows\n"
         "  dizoruz COMMAND --help             the options of a command\n";
}

}  // namespace dz
