/*
 * Turns the text of a key script into steps, at most one for each line. Loading reads the file and
 * passes its bytes on with the script's own folder; the parser cuts them into lines, and the first
 * word of a line decides how the rest is read. Errors travel as texts that must start empty, and
 * an empty one means success. The first error ends the parse and drops the steps gathered so far,
 * so a caller gets the whole script or no steps.
 */
#include "frontends/key_script.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "base/host_file.h"
#include "pc/cp437.h"
#include "pc/pc_keys.h"

namespace dz {
namespace {

// '\r' counts as a blank because lines are cut at '\n' alone: a script with CRLF line ends still
// parses.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Cuts the first word off `s` and leaves the rest in it: "key X" gives "key" and leaves " X". An
// empty word means the line is used up.
std::string_view NextWord(std::string_view& s) {
  s = Trim(s);
  size_t end = 0;
  while (end < s.size() && !IsSpace(s[end])) ++end;
  const std::string_view word = s.substr(0, end);
  s.remove_prefix(end);
  return word;
}

// True when nothing but blanks or a comment is left.
bool OnlyComment(std::string_view s) {
  s = Trim(s);
  return s.empty() || s.front() == '#';
}

// A double-quoted text with the escapes \" \\ \r (Enter) and \e (Esc), and nothing after
// it but a comment. Sets `error` when the argument is not one.
std::string QuotedText(std::string_view s, std::string& error) {
  s = Trim(s);
  if (s.empty() || s.front() != '"') {
    error = "expected a text in double quotes";
    return {};
  }
  std::string text;
  for (size_t i = 1; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '"') {
      // An escaped quote is consumed by the escape branch below, so a quote seen here closes the
      // text. The text is returned even when `error` is set, so callers test `error` first.
      if (!OnlyComment(s.substr(i + 1))) error = "unexpected text after the closing quote";
      return text;
    }
    if (c != '\\') {
      text.push_back(c);
      continue;
    }
    // A backslash at the very end has nothing to escape and is reported as a missing quote.
    if (++i == s.size()) break;
    switch (s[i]) {
      case '"':
        text.push_back('"');
        break;
      case '\\':
        text.push_back('\\');
        break;
      case 'r':
        text.push_back('\r');
        break;
      case 'e':
        text.push_back('\x1b');
        break;
      default:
        error = std::string("unknown escape \\") + s[i];
        return {};
    }
  }
  error = "missing closing quote";
  return {};
}

// The presses that type `text`: Enter and Esc for \r and \e, printable ASCII as its key,
// and a character of code page 437 beyond ASCII (as UTF-8) as a key of that code.
std::vector<KeyPress> TypedKeys(std::string_view text, std::string& error) {
  std::vector<KeyPress> keys;
  while (!text.empty()) {
    const Utf8Char c = DecodeUtf8(text);
    if (c.length == 0) {
      error = "the text is not UTF-8";
      return {};
    }
    // Taken before the character is cut off, so that the error below can quote it.
    const std::string_view written = text.substr(0, c.length);
    text.remove_prefix(c.length);
    if (c.value == '\r') {
      keys.push_back(NamedKeyPress(PcKey::kEnter));
    } else if (c.value == 0x1b) {
      keys.push_back(NamedKeyPress(PcKey::kEsc));
    } else if (c.value >= 32 && c.value < 127) {
      keys.push_back(CharacterKeyPress(static_cast<uint8_t>(c.value)));
    } else if (const int code = Cp437FromUnicode(c.value); code >= 128) {
      KeyPress key;
      key.code = static_cast<uint8_t>(code);
      keys.push_back(key);
    } else {
      error = "no key types \"" + std::string(written) + "\"";
      return {};
    }
  }
  return keys;
}

// nullopt stands both for a line without a step and for a bad one; only `error` tells them apart.
// It must come in empty, since the checks below read it as "no failure so far".
std::optional<ScriptStep> ParseLine(std::string_view line, const std::string& folder,
                                    std::string& error) {
  std::string_view rest = line;
  const std::string_view command = NextWord(rest);
  if (command.empty() || command.front() == '#') return std::nullopt;
  ScriptStep step;
  if (command == "key") {
    step.kind = ScriptStep::Kind::kPress;
    for (std::string_view name = NextWord(rest); !name.empty() && name.front() != '#';
         name = NextWord(rest)) {
      const std::optional<KeyPress> key = KeyPressNamed(name);
      if (!key) {
        error = "unknown key \"" + std::string(name) + "\"";
        return std::nullopt;
      }
      step.keys.push_back(*key);
    }
    if (step.keys.empty()) error = "key needs at least one key name";
  } else if (command == "type") {
    step.kind = ScriptStep::Kind::kPress;
    const std::string text = QuotedText(rest, error);
    if (error.empty()) step.keys = TypedKeys(text, error);
    if (error.empty() && step.keys.empty()) error = "nothing to type";
  } else if (command == "wait") {
    step.kind = ScriptStep::Kind::kWait;
    step.text = QuotedText(rest, error);
    if (error.empty() && step.text.empty()) error = "nothing to wait for";
    // Looks for the decoded bytes, since `QuotedText` has already replaced the escapes.
    if (error.empty() && step.text.find_first_of("\r\x1b") != std::string::npos) {
      error = "a wait text cannot hold \\r or \\e";
    }
  } else if (command == "dump" || command == "dumpattr") {
    step.kind = command == "dump" ? ScriptStep::Kind::kDump : ScriptStep::Kind::kDumpAttributes;
    rest = Trim(rest);
    // An unquoted name is the whole rest of the line, blanks and any '#' included; a comment can
    // follow only a quoted one.
    const std::string file =
        !rest.empty() && rest.front() == '"' ? QuotedText(rest, error) : std::string(rest);
    if (error.empty() && file.empty()) error = std::string(command) + " needs a file name";
    // An absolute `file` replaces `folder`; otherwise "out.txt" in "/s" becomes "/s/out.txt".
    step.text = (std::filesystem::path(folder) / file).string();
  } else {
    error = "unknown command \"" + std::string(command) + "\"";
  }
  if (!error.empty()) return std::nullopt;
  return step;
}

}  // namespace

std::string ParseKeyScript(std::string_view text, const std::string& folder, KeyScript& script) {
  script.steps.clear();
  int number = 0;
  while (!text.empty() || number == 0) {
    ++number;
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    // Without a final '\n', `end` is npos and npos + 1 would wrap to 0: nothing would be removed
    // and the loop would not end.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    std::string error;
    std::optional<ScriptStep> step = ParseLine(line, folder, error);
    if (!error.empty()) {
      script.steps.clear();
      return std::to_string(number) + ": " + error;
    }
    if (step) {
      // Blank and comment lines are counted too, so the number is the line's place in the file.
      step->line = number;
      script.steps.push_back(std::move(*step));
    }
  }
  return {};
}

std::string LoadKeyScript(const std::string& path, KeyScript& script) {
  // A failed read returns before the parser could clear the old steps.
  script.steps.clear();
  std::string bytes;
  if (const int failure = ReadHostFile(path, bytes); failure != 0) {
    return "open(" + path + "): " + std::strerror(failure);
  }
  std::error_code ignored;
  // A bare file name has no parent path, so the path is made absolute first. If that fails the
  // folder is empty and relative dump names stay as written.
  const std::filesystem::path absolute = std::filesystem::absolute(path, ignored);
  const std::string error = ParseKeyScript(bytes, absolute.parent_path().string(), script);
  return error.empty() ? error : path + ":" + error;
}

}  // namespace dz
