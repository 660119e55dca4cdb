// The records of the queries' JSON output, for the tests: an array of flat objects of
// strings and numbers, each a map from field to its text.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace dz::testing {

using JsonRecord = std::map<std::string, std::string>;

// JSON, as much as an array of flat objects of strings and numbers needs; numbers are kept
// as their text, after their grammar has been checked.
class JsonParser {
 public:
  // Keeps only a view, so the text must outlive the parser. The position is not reset, which makes
  // a parser good for one call of Records().
  explicit JsonParser(std::string_view text) : text_(text) {}

  // A failed expectation is reported and parsing goes on; it still ends on malformed text, because
  // each further round must consume a comma.
  std::vector<JsonRecord> Records() {
    std::vector<JsonRecord> records;
    Expect('[');
    if (!Take(']')) {
      do {
        records.push_back(Object());
      } while (Take(','));
      Expect(']');
    }
    Space();
    EXPECT_EQ(at_, text_.size()) << "text after the array";
    return records;
  }

 private:
  // Unlike the array, an object needs at least one field: "{}" fails. Of duplicate keys the last
  // value stays.
  JsonRecord Object() {
    JsonRecord record;
    Expect('{');
    do {
      const std::string key = String();
      Expect(':');
      Space();
      record[key] = at_ < text_.size() && text_[at_] == '"' ? String() : Number();
    } while (Take(','));
    Expect('}');
    return record;
  }
  std::string String() {
    Expect('"');
    std::string value;
    while (at_ < text_.size() && text_[at_] != '"') {
      // Unsigned, so that UTF-8 bytes from 0x80 up do not compare as negative and fail the control
      // character check.
      const auto c = static_cast<unsigned char>(text_[at_++]);
      EXPECT_GE(c, 0x20) << "a control character in a string";
      if (c != '\\') {
        value += static_cast<char>(c);
        continue;
      }
      const char escape = at_ < text_.size() ? text_[at_++] : '?';
      // The two strings run in parallel: 'n' is at index 5 in simple, and index 5 of meant is the
      // line feed. A letter not listed, 'u' included, fails the test and adds nothing.
      const std::string_view simple = "\"\\/bfnrt";
      const std::string_view meant = "\"\\/\b\f\n\r\t";
      EXPECT_NE(simple.find(escape), std::string_view::npos) << "escape \\" << escape;
      if (simple.find(escape) != std::string_view::npos) value += meant[simple.find(escape)];
    }
    Expect('"');
    return value;
  }
  std::string Number() {
    if (text_.substr(at_, 4) == "null") {
      at_ += 4;
      return "null";
    }
    const size_t start = at_;
    Take('-');
    // A leading zero must stand alone: of "012" only "0" is taken, and the caller then fails on
    // the "1".
    if (!Take('0')) {
      EXPECT_TRUE(Digits()) << "a number without digits at " << start;
    }
    if (Take('.')) {
      EXPECT_TRUE(Digits()) << "no digit after the point";
    }
    if (Take('e') || Take('E')) {
      if (!Take('+')) Take('-');
      EXPECT_TRUE(Digits()) << "no digit in the exponent";
    }
    return std::string(text_.substr(start, at_ - start));
  }
  bool Digits() {
    const size_t start = at_;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
    return at_ > start;
  }
  void Space() {
    while (at_ < text_.size() &&
           std::string_view(" \t\r\n").find(text_[at_]) != std::string_view::npos) {
      ++at_;
    }
  }
  bool Take(char c) {
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  void Expect(char c) {
    Space();
    EXPECT_TRUE(Take(c)) << "expected '" << c << "' at " << at_ << ": " << text_.substr(at_, 20);
    Space();
  }

  std::string_view text_;
  // Never passes text_.size(), since it moves only over characters already seen to be there;
  // substr(at_) therefore cannot throw.
  size_t at_ = 0;
};

}  // namespace dz::testing
