// The text-file reader over any bytes: lines and items, in an order the input chooses, until
// the end of the data. Every read takes at least one byte or fails with 62 at the end, no
// text is longer than 255 characters or holds a byte 26, and nothing behind a 26 is read.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/run_error.h"
#include "hostfiles/dos_files.h"
#include "runtime/text_reader.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using dz::fuzz::Check;
using dz::fuzz::Escaped;

// The file the reader reads: in memory, written once per input.
int MemoryFile(const uint8_t* data, size_t size) {
  const int fd = memfd_create("fuzz-text", MFD_CLOEXEC);
  Check(fd >= 0, "memfd_create works");
  for (size_t done = 0; done < size;) {
    const ssize_t n = write(fd, data + done, size - done);
    Check(n > 0, "the in-memory file takes the bytes");
    done += static_cast<size_t>(n);
  }
  lseek(fd, 0, SEEK_SET);
  return fd;
}

// Reads one text; false when it failed with 62. Any other failure breaks a property.
bool ReadOne(dz::TextReader& reader, bool line, std::string& text) {
  try {
    text = line ? reader.ReadLine() : reader.ReadItem();
    return true;
  } catch (const dz::RunError& error) {
    Check(error.number == dz::kErrReadPastEnd, "reading fails only with 62", error.detail);
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) {
    return 0;
  }
  // The first byte chooses the order of line and item reads; the rest is the file.
  uint32_t choice = data[0] * 2654435761u + 1;
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t data_size = std::min(bytes.find('\x1a'), bytes.size());

  dz::DosFiles dos("/");
  dz::DosHandle handle{MemoryFile(data + 1, size - 1), "FUZZ.TXT"};
  {
    dz::TextReader reader(dos, handle);
    size_t reads = 0;
    size_t delivered = 0;
    while (!reader.AtEnd()) {
      Check(++reads <= data_size, "every read takes at least one byte");
      choice = choice * 1103515245u + 12345u;
      const bool line = (choice >> 16) & 1;
      std::string text;
      if (!ReadOne(reader, line, text)) {
        Check(!line, "a line read fails only at the end of the data");
        Check(reader.AtEnd(), "an item read fails only when nothing but blanks is left");
        break;
      }
      Check(text.size() <= 255, "a text has at most 255 characters", Escaped(text));
      Check(text.find('\x1a') == std::string::npos, "no byte 26 is delivered", Escaped(text));
      delivered += text.size();
    }
    Check(delivered <= data_size, "nothing behind the end of the data is delivered");
    std::string text;
    Check(!ReadOne(reader, true, text), "a line read at the end fails with 62");
    Check(!ReadOne(reader, false, text), "an item read at the end fails with 62");
  }
  close(handle.fd);
  return 0;
}
