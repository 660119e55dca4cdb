// Golden files: expected outputs kept under tests/ and compared byte for byte. Running the
// tests with DIZORUZ_REGENERATE=1 in the environment rewrites every golden file a test
// reaches from what the code makes now, so that `git diff` shows the change to check
// before it is committed (see CONTRIBUTING.md).
#pragma once

#include <string>
#include <string_view>

namespace dz::testing {

// The bytes of the golden file tests/NAME (NAME like "report/golden/two_sections.prn"). When
// regenerating, `actual` is written to it first; a file that cannot be read fails the test
// and gives "".
std::string GoldenFile(const std::string& name, std::string_view actual);

// The bytes of tests/NAME as stored, never rewritten (for expectations derived from it).
std::string StoredGoldenFile(const std::string& name);

// True when the tests run with DIZORUZ_REGENERATE=1.
bool RegeneratingGoldenFiles();

}  // namespace dz::testing
