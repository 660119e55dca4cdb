// The queries' reader of DISK1.IDX over any bytes: the lines it gives are those of a plain
// split at CR LF, CR and LF up to the first byte 26, a last piece without its line end left
// out at the end of the file (kept before a 26), each cut at 4,096 bytes; what it says was
// left out adds up; and every line's fields lie inside it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "catalog/index_lines.h"
#include "catalog/index_reader.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/memory_dos_files.h"

namespace {

using dz::fuzz::Check;
using dz::fuzz::Escaped;

bool Inside(std::string_view part, const std::string& line) {
  return part.empty() ||
         (part.data() >= line.data() && part.data() + part.size() <= line.data() + line.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const size_t cut = std::min(bytes.find('\x1a'), bytes.size());
  std::vector<std::string> expected;
  size_t start = 0;
  for (size_t i = 0; i < cut; ++i) {
    if (bytes[i] != '\r' && bytes[i] != '\n') continue;
    expected.push_back(bytes.substr(start, std::min<size_t>(i - start, dz::IndexLines::kMaxLine)));
    if (bytes[i] == '\r' && i + 1 < cut && bytes[i + 1] == '\n') ++i;
    start = i + 1;
  }
  const bool ended_by_26 = cut < bytes.size();
  if (start < cut && ended_by_26) {
    expected.push_back(bytes.substr(start, std::min(cut - start, dz::IndexLines::kMaxLine)));
  }

  dz::MemoryDosFiles dos;
  dos.Put("DISK1.IDX", bytes);
  dz::DosHandle handle;
  Check(!dos.Open("DISK1.IDX", dz::DosOpen::kReadExisting, handle), "the index opens");
  dz::IndexLines lines(dos, handle);
  std::vector<std::string> got;
  std::string line;
  while (lines.Next(line)) {
    const dz::IndexEntry entry = dz::ParseIndexLine(line);
    Check(Inside(entry.name, line) && Inside(entry.extension, line) && Inside(entry.size, line) &&
              Inside(entry.disk_id, line),
          "every field lies inside its line", Escaped(line));
    got.push_back(line);
  }
  dos.Close(handle);
  Check(!lines.Error(), "reading in memory never fails");
  Check(got == expected, "the lines are those of a plain split", Escaped(bytes));
  Check(lines.EndedByByte26() == ended_by_26, "a byte 26 is seen where there is one");
  if (ended_by_26) {
    Check(lines.Byte26Offset() == cut && lines.BytesAfterByte26() == bytes.size() - cut - 1,
          "the bytes behind the 26 are counted");
  } else {
    Check(lines.UnfinishedBytes() == cut - start, "a last piece without a line end is counted");
  }
  return 0;
}
