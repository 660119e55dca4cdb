/*
 * Feeds DAT XML to expat in pieces and fills a DatFile from the callbacks. Start, End and Text
 * share one ParseState: Start sets the flags of the enclosing elements and aims the text pointer
 * at the string that the coming character data belongs to, Text appends there, and End clears them
 * again. ReadLogiqxDat loads a file for this and puts its path before an error.
 */
#include "dats/logiqx_dat.h"

#include <expat.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <type_traits>

#include "base/host_file.h"

namespace dz {
namespace {

// One character that is no hexadecimal digit empties the whole result, so the checksum counts as
// absent: "12AB" gives "12ab", "12xy" gives "".
std::string LowerHex(const char* text) {
  std::string hex;
  for (const char* c = text; *c; ++c) {
    const char lower = (*c >= 'A' && *c <= 'F') ? static_cast<char>(*c - 'A' + 'a') : *c;
    if ((lower < '0' || lower > '9') && (lower < 'a' || lower > 'f')) return {};
    hex.push_back(lower);
  }
  return hex;
}

// What the parser is inside of, and where the text of an element goes.
struct ParseState {
  DatFile& dat;
  bool in_datafile = false, in_header = false, in_game = false, seen_datafile = false;
  std::string* text = nullptr;  // the element whose character data is being read
};

void Start(void* data, const XML_Char* name, const XML_Char** attributes) {
  auto& state = *static_cast<ParseState*>(data);
  const std::string_view element(name);
  // Cleared before a push_back below can move the games it may point into. Text that follows a
  // nested element is therefore not collected.
  state.text = nullptr;
  auto attribute = [&](std::string_view wanted) -> const char* {
    for (const XML_Char** a = attributes; a[0]; a += 2) {
      if (wanted == a[0]) return a[1];
    }
    return nullptr;
  };
  if (element == "datafile") {
    state.in_datafile = state.seen_datafile = true;
  } else if (!state.in_datafile) {
    return;
  } else if (element == "header") {
    state.in_header = true;
  } else if (element == "game" || element == "machine") {
    state.in_game = true;
    DatGame game;
    if (const char* value = attribute("name")) game.name = value;
    state.dat.games.push_back(std::move(game));
  } else if (state.in_game && (element == "rom" || element == "disk")) {
    DatRom rom;
    if (const char* value = attribute("name")) rom.name = value;
    if (const char* value = attribute("size")) {
      char* end = nullptr;
      // strtoull leaves errno alone on success, so an older error would reject a good size.
      errno = 0;
      const unsigned long long size = std::strtoull(value, &end, 10);
      // Empty text, trailing characters as in "12x" and overflow leave the size unset, which keeps
      // a rom without a SHA-1 out of DatIndex.
      if (end != value && *end == '\0' && errno == 0) rom.size = size;
    }
    if (const char* value = attribute("crc")) rom.crc32 = LowerHex(value);
    if (const char* value = attribute("md5")) rom.md5 = LowerHex(value);
    if (const char* value = attribute("sha1")) rom.sha1 = LowerHex(value);
    // Lengths are in hexadecimal digits, two to a byte. A checksum of another length is dropped,
    // so a rom with a cut SHA-1 is still found by CRC32 and size.
    if (rom.crc32.size() != 8) rom.crc32.clear();
    if (rom.sha1.size() != 40) rom.sha1.clear();
    if (rom.md5.size() != 32) rom.md5.clear();
    state.dat.games.back().roms.push_back(std::move(rom));
  } else if (state.in_game && element == "description") {
    state.text = &state.dat.games.back().description;
  } else if (state.in_header && element == "name") {
    state.text = &state.dat.name;
  } else if (state.in_header && element == "description") {
    state.text = &state.dat.description;
  } else if (state.in_header && element == "version") {
    state.text = &state.dat.version;
  }
}

void End(void* data, const XML_Char* name) {
  auto& state = *static_cast<ParseState*>(data);
  const std::string_view element(name);
  state.text = nullptr;
  if (element == "datafile") state.in_datafile = false;
  if (element == "header") state.in_header = false;
  if (element == "game" || element == "machine") state.in_game = false;
}

void Text(void* data, const XML_Char* text, int length) {
  auto& state = *static_cast<ParseState*>(data);
  // Expat may deliver the text of one element in several calls, hence the append. The limit is
  // tested before it, so a string can pass 4,096 by one delivery.
  if (state.text && state.text->size() < 4096)
    state.text->append(text, static_cast<size_t>(length));
}

struct ParserFree {
  void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

}  // namespace

bool ParseLogiqxDat(std::string_view xml, DatFile& dat, std::string& error) {
  // Earlier content is gone even when parsing fails; a failure midway leaves the games read until
  // then.
  dat = DatFile();
  std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserFree> parser(XML_ParserCreate(nullptr));
  if (!parser) {
    error = "out of memory";
    return false;
  }
  ParseState state{dat};
  XML_SetUserData(parser.get(), &state);
  XML_SetElementHandler(parser.get(), Start, End);
  XML_SetCharacterDataHandler(parser.get(), Text);
  // The DOCTYPE of a DAT names a DTD on the web: it is never fetched (expat reads no
  // external entities unless told to).
  constexpr size_t kPiece = 1 << 20;
  // 2,500,000 bytes go in as 1,048,576, 1,048,576 and 402,848, the third marked last. Empty input
  // still makes one call, so that expat reports the missing root element.
  for (size_t at = 0;; at += kPiece) {
    const size_t length = at < xml.size() ? std::min(kPiece, xml.size() - at) : 0;
    const bool last = at + length >= xml.size();
    if (XML_Parse(parser.get(), xml.data() + std::min(at, xml.size()), static_cast<int>(length),
                  last) == XML_STATUS_ERROR) {
      error = "line " + std::to_string(XML_GetCurrentLineNumber(parser.get())) + ": " +
              XML_ErrorString(XML_GetErrorCode(parser.get()));
      return false;
    }
    if (last) break;
  }
  if (!state.seen_datafile) {
    error = "no datafile element: not a DAT of the Logiqx XML form";
    return false;
  }
  return true;
}

bool ReadLogiqxDat(const std::string& path, DatFile& dat, std::string& error) {
  std::string xml;
  if (const int failure = ReadHostFile(path, xml); failure != 0) {
    error = path + ": " + std::strerror(failure);
    return false;
  }
  if (!ParseLogiqxDat(xml, dat, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

}  // namespace dz
