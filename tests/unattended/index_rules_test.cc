#include "unattended/index_rules.h"

#include <gtest/gtest.h>

#include "tests/support/memory_drive.h"
#include "unattended/index_progress.h"
#include "unattended/rule_sight.h"

namespace dz {
namespace {

DisketteSeen Seen(std::string image, std::vector<std::string> dat_names = {},
                  std::vector<std::vector<std::string>> folders = {}) {
  DisketteSeen seen;
  seen.image = std::move(image);
  seen.dat_names = std::move(dat_names);
  seen.folders = std::move(folders);
  return seen;
}

// First match wins, file patterns on the file's name, image: patterns on the image's name,
// both without regard to case.
TEST(IndexRules, TheFirstMatchingRuleGivesTheCategory) {
  IndexRules rules;
  ASSERT_TRUE(ParseIndexRules("GAME*.* = Games\n"
                              "image:arcade* = Arcade\n"
                              "*.bas = 2\n"
                              "README. = Documents\n",
                              rules)
                  .empty());
  struct Case {
    const char* image;
    const char* name;
    const char* extension;
    int line;  // 0: none matches
  } const cases[] = {
      {"SET.img", "GAMES", "EXE", 1},      {"Arcade 3.img", "GAMES", "BAS", 1},
      {"Arcade 3.img", "HELLO", "BAS", 2}, {"set.IMG", "HELLO", "BAS", 3},
      {"set.img", "README", "", 4},        {"set.img", "README", "TXT", 0},
      {"set.img", "LETTER", "TXT", 0},
  };
  for (const Case& c : cases) {
    const IndexRule* rule = FirstMatch(rules, Seen(c.image), c.name, c.extension);
    EXPECT_EQ(rule == nullptr ? 0 : rule->line, c.line)
        << c.image << " " << c.name << "." << c.extension;
  }
  EXPECT_TRUE(rules.rules[0].target.by_name);
  EXPECT_EQ(rules.rules[2].target.number, 2);
}

// A path rule matches the root folders that the diskette's tree shows to hold a match, a
// dat: rule any of the image's DAT names, whole and without regard to case; each in its
// turn among the other rules.
TEST(IndexRules, PathAndDatRulesMatchWhatTheDisketteShows) {
  IndexRules rules;
  ASSERT_TRUE(ParseIndexRules("\\UTILS\\*.EXE = Tools\n"
                              "dat:*(1991)(demo soft) = Demos\n"
                              "*\\DOCS\\*.* = Documents\n"
                              "*.TXT = Text\n",
                              rules)
                  .empty());
  ASSERT_EQ(rules.rules[0].subject, RuleSubject::kPath);
  ASSERT_EQ(rules.rules[1].subject, RuleSubject::kDat);
  const DisketteSeen plain =
      Seen("set.img", {"Other (1990)"}, {{"UTILS"}, {}, {"GAMES", "OLD.V1"}, {}});
  const DisketteSeen known = Seen("set.img", {"First", "Star Trader v1.1 (1991)(Demo Soft)"});
  struct Case {
    const DisketteSeen& seen;
    const char* name;
    const char* extension;
    int line;  // 0: none matches
  } const cases[] = {
      {plain, "UTILS", "", 1},     {plain, "GAMES", "", 3},    {plain, "OLD", "V1", 3},
      {plain, "OLD", "", 0},       {plain, "UTILS", "TXT", 4}, {known, "UTILS", "", 2},
      {known, "README", "TXT", 2},
  };
  for (const Case& c : cases) {
    const IndexRule* rule = FirstMatch(rules, c.seen, c.name, c.extension);
    EXPECT_EQ(rule == nullptr ? 0 : rule->line, c.line) << c.name << "." << c.extension;
  }
  EXPECT_TRUE(RulesSeeVolume(rules));
  const std::vector<std::string> no_dats = CheckDatRules(rules, false);
  ASSERT_EQ(no_dats.size(), 1u);
  EXPECT_EQ(no_dats[0].rfind("line 2: a dat: rule needs the DAT files", 0), 0u) << no_dats[0];
  EXPECT_TRUE(CheckDatRules(rules, true).empty());

  struct Bad {
    const char* line;
    const char* problem;
  } const bad[] = {
      {"UTILS\\ = Tools", "line 1: no file pattern after the last '\\'"},
      {"UTILS\\\\*.EXE = Tools", "line 1: an empty folder name in the path"},
      {"A:\\UTILS\\*.* = Tools", "line 1: ':' in the pattern"},
      {"dat: = Games", "line 1: no pattern before '='"},
  };
  for (const Bad& b : bad) {
    IndexRules none;
    const std::vector<std::string> problems = ParseIndexRules(b.line, none);
    ASSERT_EQ(problems.size(), 1u) << b.line;
    EXPECT_EQ(problems[0].rfind(b.problem, 0), 0u) << problems[0];
  }
}

// The image's name is matched in code page 437 like a pattern, whatever its letters; a drive
// that cannot give its volume leaves the path and dat: rules nothing to match, and says so.
TEST(IndexRules, WhatTheRulesSeeOfADriveWithoutAVolume) {
  IndexRules rules;
  ASSERT_TRUE(ParseIndexRules("UTILS\\*.* = Tools\nimage:müll* = Rubbish\n", rules).empty());
  const RuleSight sight(rules, {});
  testing::MemoryDrive drive;
  drive.count = 1;
  std::string problem;
  const DisketteSeen seen = sight.Look(drive, "Müll ☺ 1.img", problem);
  EXPECT_EQ(problem, "this drive cannot give its whole volume");
  EXPECT_EQ(seen.image, std::string("M\x81ll \x01 1.img"));
  EXPECT_TRUE(seen.folders.empty());
  const IndexRule* rule = FirstMatch(rules, seen, "UTILS", "");
  ASSERT_NE(rule, nullptr);
  EXPECT_EQ(rule->line, 2);
  EXPECT_EQ(FirstMatch(rules, sight.Look(drive, "Müll€.img", problem), "UTILS", "")->line, 2);
}

// A name is the category FILTYPS.DAT keeps: its first 20 characters, blanks and NULs of the
// padding aside, in any case.
TEST(IndexRules, ANameIsTheCategoryTheFileKeeps) {
  EXPECT_TRUE(NamesCategory("Games               ", "games"));
  EXPECT_TRUE(NamesCategory("Letters to the famil", "Letters to the family and friends"));
  EXPECT_TRUE(NamesCategory("Letters to the family and friends", "LETTERS TO THE FAMILY"));
  EXPECT_FALSE(NamesCategory(std::string(20, '\0'), "Games"));
  EXPECT_FALSE(NamesCategory("Game                ", "Games"));
  IndexRules rules;
  const auto problems = ParseIndexRules(
      "*.A = Letters to the family and friends\n"
      "*.B = Letters to the family and friends\n"
      "*.C = LETTERS TO THE FAMILY: old ones\n",
      rules);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].rfind("line 3: the category name starts with the same 20", 0), 0u)
      << problems[0];
}

TEST(IndexProgress, TellsDisketteFilesRateAndTimeLeft) {
  EXPECT_EQ(ProgressText(0, 1000, 0, 0), "0/1000 diskettes, 0 files");
  EXPECT_EQ(ProgressText(100, 1000, 3000, 2.0),
            "100/1000 diskettes, 3000 files, 50.0 diskettes/s, 0:18 left");
  EXPECT_EQ(ProgressText(10, 10000, 300, 1.0),
            "10/10000 diskettes, 300 files, 10.0 diskettes/s, 16:39 left");
}

}  // namespace
}  // namespace dz
