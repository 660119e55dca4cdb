// export --format html opened in headless Chromium: the cover's totals, the sections and
// the results of the search box, read from the page's DOM after its script ran, equal what
// export --format json and find say of the same catalogue (two diskettes recorded from
// folders with subfolders, one known from DISK1.IDX alone, hostile names among them), and a
// screenshot of the page is kept in the build folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/catalog/catalog_fixture.h"
#include "tests/queries/json_records.h"
#include "tests/queries/query_run.h"
#include "tests/queries/recorded_folders.h"
#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"

namespace dz {
namespace {

using testing::CategoryRecords;
using testing::IndexLine;
using testing::JsonRecord;
using testing::Query;
using testing::RunShell;

constexpr const char* kBrowserFlags = " --headless --no-sandbox --disable-gpu --no-first-run";

// The browser that scripts/install-deps.sh installs; empty when there is none.
std::string Browser() {
  for (const char* name : {"chromium", "chromium-browser"}) {
    const std::string found = RunShell(std::string("command -v ") + name + " 2>/dev/null");
    if (!found.empty()) return found.substr(0, found.find('\n'));
  }
  return {};
}

// The DOM of `url` after the page's script ran.
std::string Dom(const std::string& browser, const std::string& url) {
  return RunShell(browser + kBrowserFlags + " --window-size=1200,4000 --dump-dom '" + url +
                  "' 2>/dev/null");
}

std::string TextOf(std::string html) {
  for (const auto& [entity, text] : std::vector<std::pair<std::string, std::string>>{
           {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&nbsp;", " "}, {"&amp;", "&"}}) {
    for (size_t at = html.find(entity); at != std::string::npos;
         at = html.find(entity, at + text.size())) {
      html.replace(at, entity.size(), text);
    }
  }
  return html;
}

// The file rows of the list as "category|DiskId|path", each under the heading it follows.
std::multiset<std::string> FileRows(const std::string& dom) {
  static const std::regex row(R"re(<div class="row ([a-z ]+)"[^>]*>(.*?)</div>)re");
  static const std::regex cell(R"re(<span[^>]*>(?:<a [^>]*>)?(.*?)(?:</a>)?</span>)re");
  std::multiset<std::string> rows;
  std::string heading;
  for (auto it = std::sregex_iterator(dom.begin(), dom.end(), row); it != std::sregex_iterator();
       ++it) {
    const std::string kind = (*it)[1], inside = (*it)[2];
    if (kind == "heading") heading = TextOf(inside).substr(0, TextOf(inside).find(' '));
    if (kind.find("file") == std::string::npos) continue;
    std::vector<std::string> cells;
    for (auto c = std::sregex_iterator(inside.begin(), inside.end(), cell);
         c != std::sregex_iterator(); ++c) {
      cells.push_back(TextOf((*c)[1]));
    }
    if (cells.size() != 7) {
      ADD_FAILURE() << "a file row of " << cells.size() << " cells: " << inside;
      continue;
    }
    rows.insert(heading + "|" + cells[2] + "|" + (cells[5].empty() ? "" : cells[5] + "\\") +
                cells[0]);
  }
  return rows;
}

std::string Number(const std::string& dom, const std::string& id) {
  static const std::regex value(R"re(id="([a-z-]+)" data-value="([0-9]+)")re");
  for (auto it = std::sregex_iterator(dom.begin(), dom.end(), value); it != std::sregex_iterator();
       ++it) {
    if ((*it)[1] == id) return (*it)[2];
  }
  return "missing";
}

std::multiset<std::string> RowsOf(const std::vector<JsonRecord>& records) {
  std::multiset<std::string> rows;
  for (const JsonRecord& r : records)
    rows.insert(r.at("category") + "|" + r.at("disk_id") + "|" + r.at("path"));
  return rows;
}

class HtmlExport : public ::testing::Test {
 protected:
  void SetUp() override {
    browser = Browser();
    // install-deps installs it: a missing browser is a fault of the set-up, never skipped.
    ASSERT_FALSE(browser.empty()) << "no chromium: run scripts/install-deps.sh";
    int status = 0;
    const std::string probe =
        RunShell(browser + kBrowserFlags + " --dump-dom 'data:text/html,<p>up</p>' 2>&1", &status);
    if (probe.find("<p>up</p>") == std::string::npos) {
      GTEST_SKIP() << "chromium cannot start on this machine (status " << status
                   << "): " << probe.substr(0, 400);
    }
    const std::string one = dir.PathOf("one"), two = dir.PathOf("two");
    std::filesystem::create_directories(one + "/UTILS/OLD");
    std::filesystem::create_directories(two + "/DOCS");
    WriteWholeFile(one + "/GAME.EXE", std::string(5000, 'g'));
    WriteWholeFile(one + "/UTILS/PKZIP.EXE", std::string(4000, 'z'));
    WriteWholeFile(one + "/UTILS/OLD/PKZIP.EXE", std::string(3000, 'o'));
    WriteWholeFile(two + "/DOCS/README.TXT", "read me");
    // What the database reads inside files: descriptions and an archive's members.
    WriteWholeFile(two + "/DOCS/DESCRIPT.ION", "README.TXT Read this first\r\n");
    WriteWholeFile(two + "/FILE_ID.DIZ", "Two: <b>tools</b> & docs\r\n");
    WriteWholeFile(dir.PathOf("INNER.TXT"), "inside the archive");
    RunShell("cd '" + dir.Path() + "' && zip -q '" + two + "/PACK.ZIP' INNER.TXT");
    dir.Write("FILTYPS.DAT",
              CategoryRecords({"Games", "Tools", "<img src=x onerror=", "M\x9ASIK"}, 3));
    dir.Write("DISK1.IDX",
              IndexLine(1, "GAME", "EXE", "5000", 1) + IndexLine(2, "UTILS", "", "<DIR>", 1) +
                  IndexLine(2, "DOCS", "", "<DIR>", 2) + IndexLine(4, "M\x9ALL", "TXT", "5", 3) +
                  IndexLine(3, "<script>", "</s", "77", 3) +
                  IndexLine(1, "ARCADE", "BAS", "1200", 3));
    const std::vector<std::string> problems =
        testing::RecordFolders(dir, {{"DSK100- 1", one}, {"DSK100- 2", two}});
    ASSERT_TRUE(problems.empty()) << problems.front();
    const testing::QueryResult page = Query(dir, {"export", "--format", "html"});
    ASSERT_EQ(page.status, 0) << page.err;
    dir.Write("catalogue.html", page.out);
    url = "file://" + dir.PathOf("catalogue.html");
    const testing::QueryResult json = Query(dir, {"export", "--format", "json"});
    ASSERT_EQ(json.status, 0) << json.err;
    exported = testing::JsonParser(json.out).Records();
    // The members of archives, which export gives after their archive, the page lists apart.
    std::erase_if(exported,
                  [](const JsonRecord& r) { return r.at("path").find('!') != std::string::npos; });
  }

  std::vector<JsonRecord> Found(const std::vector<std::string>& patterns) {
    std::vector<std::string> args = {"find", "--format", "json"};
    args.insert(args.end(), patterns.begin(), patterns.end());
    const testing::QueryResult found = Query(dir, args);
    return testing::JsonParser(found.out).Records();
  }

  TempDir dir;
  std::string browser, url;
  std::vector<JsonRecord> exported;
};

TEST_F(HtmlExport, ShowsTheTotalsAndSectionsThatExportGives) {
  const std::string dom = Dom(browser, url);
  ASSERT_NE(dom.find("</html>"), std::string::npos) << dom.substr(0, 500);
  long long files = 0, bytes = 0;
  std::set<std::string> disks;
  std::map<std::string, std::pair<long long, long long>> categories;  // files, bytes
  for (const JsonRecord& r : exported) {
    disks.insert(r.at("disk_id"));
    categories[r.at("category")];
    if (r.at("type") != "file") continue;
    ++files;
    bytes += std::stoll(r.at("size"));
    ++categories[r.at("category")].first;
    categories[r.at("category")].second += std::stoll(r.at("size"));
  }
  EXPECT_EQ(Number(dom, "total-files"), std::to_string(files));
  EXPECT_EQ(Number(dom, "total-bytes"), std::to_string(bytes));
  EXPECT_EQ(Number(dom, "total-diskettes"), std::to_string(disks.size()));
  EXPECT_EQ(Number(dom, "total-categories"), std::to_string(categories.size()));
  for (const auto& [category, totals] : categories) {
    const std::regex row("<tr data-category=\"" + category +
                         "\">.*?class=\"n files\" data-value=\"([0-9]+)\".*?class=\"n bytes\" "
                         "data-value=\"([0-9]+)\"");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(dom, m, row)) << "category " << category;
    EXPECT_EQ(m[1], std::to_string(totals.first)) << "category " << category;
    EXPECT_EQ(m[2], std::to_string(totals.second)) << "category " << category;
  }
  // Every record in the section of its category, with its diskette and path.
  EXPECT_EQ(FileRows(dom), RowsOf(exported));

  // The hostile names are text: no element of theirs, no script but the page's two.
  EXPECT_NE(dom.find("&lt;script&gt;.&lt;/s"), std::string::npos);
  EXPECT_NE(dom.find("&lt;img src=x onerror="), std::string::npos);
  EXPECT_EQ(dom.find("<img"), std::string::npos);
  size_t scripts = 0;
  for (size_t at = dom.find("<script"); at != std::string::npos; at = dom.find("<script", at + 1))
    ++scripts;
  EXPECT_EQ(scripts, 2u);
  EXPECT_NE(dom.find("MÜSIK"), std::string::npos) << "code page 437 as its glyphs";
}

TEST_F(HtmlExport, SearchBoxFindsWhatFindFinds) {
  // Each query one browser run: a name at any depth, a path with a folder, the case rule
  // of code page 437 (ü finds Ü), a hostile name and names without an extension.
  const std::vector<std::vector<std::string>> queries = {
      {"*.EXE"}, {"utils\\*.exe", "mü*", "<*"}, {"*\\*\\PK*", "*."}};
  for (const std::vector<std::string>& patterns : queries) {
    std::string typed;
    for (const std::string& p : patterns) typed += (typed.empty() ? "" : " ") + p;
    std::string encoded;
    for (const unsigned char c : typed) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      encoded += std::isalnum(c) ? std::string(1, static_cast<char>(c)) : std::string(hex);
    }
    const std::string dom = Dom(browser, url + "#q=" + encoded);
    const std::vector<JsonRecord> found = Found(patterns);
    EXPECT_GE(found.size(), patterns.size()) << typed;
    EXPECT_EQ(FileRows(dom), RowsOf(found)) << typed;
    EXPECT_EQ(Number(dom, "match-count"), std::to_string(found.size())) << typed;
  }
}

TEST_F(HtmlExport, ShowsDescriptionsMembersAndTheLabelOfADiskette) {
  // A word without wildcards finds the entries whose description holds it.
  const std::string found = Dom(browser, url + "#q=FIRST");
  EXPECT_EQ(FileRows(found), std::multiset<std::string>({"2|DSK100- 2|DOCS\\README.TXT"}));
  EXPECT_NE(found.find("Read this first"), std::string::npos);
  // The second diskette's own view: its description as text, its tree with the members of
  // its archive, and its label with the DiskId from column 14.
  const std::string disk = Dom(browser, url + "#disk=1");
  EXPECT_NE(disk.find("<h2>Diskette DSK100- 2</h2>"), std::string::npos);
  EXPECT_NE(disk.find("Two: &lt;b&gt;tools&lt;/b&gt; &amp; docs"), std::string::npos);
  EXPECT_NE(disk.find("| INNER.TXT  18"), std::string::npos);
  EXPECT_NE(disk.find("<pre>\n\n             DSK100- 2\n\n\n</pre>"), std::string::npos)
      << disk.substr(disk.find("class=\"label\""), 200);
}

TEST_F(HtmlExport, KeepsAScreenshot) {
  const std::filesystem::path shot =
      std::filesystem::path(DIZORUZ_BINARY).parent_path() / "test-artefacts" / "catalogue.png";
  std::filesystem::create_directories(shot.parent_path());
  std::filesystem::remove(shot);
  RunShell(browser + kBrowserFlags + " --window-size=1000,760 --screenshot='" + shot.string() +
           "' '" + url + "' 2>/dev/null");
  const std::string png = ReadWholeFile(shot.string());
  ASSERT_GT(png.size(), 8000u) << "no screenshot, or an empty page, in " << shot;
  EXPECT_EQ(png.substr(1, 3), "PNG");
}

}  // namespace
}  // namespace dz
