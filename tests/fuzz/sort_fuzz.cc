// The sort behind "sort /+n" over any bytes, with a memory limit of a few hundred bytes so
// that it sorts in runs on scratch files and merges them: its output is that of a plain
// stable sort of the lines (CR LF, LF and CR alone each end a line, the data ends at the first
// byte 26), each written with CR LF.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/index_sort.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/memory_dos_files.h"

using dz::fuzz::Check;
using dz::fuzz::Escaped;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t column = 1 + data[0] % 40;
  const size_t memory_limit = 16 + data[1] * 4;
  const std::string bytes(reinterpret_cast<const char*>(data + 2), size - 2);

  const std::string input = bytes.substr(0, std::min(bytes.find('\x1a'), bytes.size()));
  std::vector<std::string> lines;
  for (size_t start = 0; start < input.size();) {
    const size_t end = std::min(input.find_first_of("\r\n", start), input.size());
    lines.push_back(input.substr(start, end - start));
    start = end + (input.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  std::stable_sort(lines.begin(), lines.end(), [&](const std::string& a, const std::string& b) {
    const std::string_view ka = std::string_view(a).substr(std::min(column - 1, a.size()));
    const std::string_view kb = std::string_view(b).substr(std::min(column - 1, b.size()));
    return ka < kb;
  });
  std::string expected;
  for (const std::string& line : lines) expected += line + "\r\n";

  dz::MemoryDosFiles dos;
  dos.Put("DISK1.IDX", bytes);
  dz::DosHandle in, out;
  Check(!dos.Open("DISK1.IDX", dz::DosOpen::kReadExisting, in), "the input opens");
  Check(!dos.Open("DISK2.IDX", dz::DosOpen::kWriteTruncate, out), "the output opens");
  const dz::DosError error = dz::SortLines(dos, in, out, column, memory_limit);
  dos.Close(in);
  dos.Close(out);
  Check(!error, "the sort in memory never fails", error.detail);
  Check(dos.Contents("DISK2.IDX") == expected, "the sort equals a plain stable sort",
        "column " + std::to_string(column) + ", memory " + std::to_string(memory_limit) + "\n" +
            Escaped(bytes));
  Check(dos.OpenCount() == 0, "the sort closes its scratch files");
  return 0;
}
