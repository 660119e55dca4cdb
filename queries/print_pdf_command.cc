#include "queries/print_pdf_command.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "printers/pdf_printer.h"
#include "printers/pdf_render.h"

namespace dz {
namespace {

// Lays the bytes of the file onto the paper; false with a message when it cannot be read.
bool ReadPrintout(const std::string& path, Paper& paper, std::string& error) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "open(" + path + "): " + std::strerror(errno);
    return false;
  }
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = "read(" + path + "): " + std::strerror(errno);
      close(fd);
      return false;
    }
    if (got == 0) break;
    paper.Feed(std::string_view(buffer, static_cast<size_t>(got)));
  }
  close(fd);
  return true;
}

}  // namespace

int RunPrintPdfCommand(int argc, char** argv) {
  const char* name = argc > 0 ? argv[0] : "print-pdf";
  if (argc != 3) {
    std::fprintf(stderr, "usage: dizoruz %s IN OUT.pdf\n", name);
    return 2;
  }
  Paper paper;
  std::string error;
  if (!ReadPrintout(argv[1], paper, error)) {
    std::fprintf(stderr, "dizoruz %s: %s\n", name, error.c_str());
    return 1;
  }
  const PdfOutcome outcome = WritePdfFile(paper.Sheets(), argv[2]);
  if (outcome.status != 0) {
    std::fprintf(stderr, "dizoruz %s: %s\n", name, outcome.detail.c_str());
    return 1;
  }
  return 0;
}

}  // namespace dz
