// The whole program under any keystrokes, with the printer, drive A: and the disk failing
// when the input says so. Afterwards nothing stored before is lost or changed beyond what
// the program itself writes, FILTYPS.DAT holds whole records and DISK1.IDX whole lines.
//
// The input: a set-up byte (the number of files on the diskette, which files exist at the
// start), FILTYPS.DAT bytes when the set-up asks for them, then one key or event per byte.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/shell.h"
#include "pc/pc_keys.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_program.h"

namespace {

using dz::fuzz::Check;
using dz::fuzz::Escaped;

constexpr size_t kRecord = 30;
constexpr size_t kMaxInput = 16384;

// What a byte from 128 up stands for; bytes beyond the table are keys of code page 437.
enum class Event {
  kKey,         // the press in `name`
  kPrinterOff,  // every byte refused with 24 until mended
  kOutOfPaper,  // after as many bytes as the next input byte, refused with 27
  kPrinterMended,
  kDriveOut,
  kDriveIn,
  kDiskFull,     // the next write fails with ENOSPC after as many bytes as the next byte
  kReadFails,    // the next read fails with EIO
  kOpenRefused,  // the next open fails with EACCES
  kCloseFails,   // the next close fails with EIO
  kBurst,        // the next 20 bytes arrive at once, more than the type-ahead buffer holds
};

struct Special {
  Event event;
  const char* name;
};

constexpr Special kSpecials[] = {
    {Event::kKey, "F1"},         {Event::kKey, "F2"},         {Event::kKey, "F10"},
    {Event::kKey, "F3"},         {Event::kKey, "F11"},        {Event::kKey, "Shift+F1"},
    {Event::kKey, "Ctrl+F2"},    {Event::kKey, "Alt+F10"},    {Event::kKey, "Up"},
    {Event::kKey, "Down"},       {Event::kKey, "Left"},       {Event::kKey, "Right"},
    {Event::kKey, "Home"},       {Event::kKey, "End"},        {Event::kKey, "PgUp"},
    {Event::kKey, "PgDn"},       {Event::kKey, "Ins"},        {Event::kKey, "Del"},
    {Event::kKey, "Ctrl+Break"}, {Event::kKey, "Ctrl+Enter"}, {Event::kKey, "Alt+Backspace"},
    {Event::kPrinterOff, ""},    {Event::kOutOfPaper, ""},    {Event::kPrinterMended, ""},
    {Event::kDriveOut, ""},      {Event::kDriveIn, ""},       {Event::kDiskFull, ""},
    {Event::kReadFails, ""},     {Event::kOpenRefused, ""},   {Event::kBurst, ""},
    {Event::kCloseFails, ""},
};

// Hands the input's keys to the program one at a time, when it asks, and carries out the
// events among them. At the end of the input the program ends, as a key script does.
class FuzzKeys : public dz::FrontEnd {
 public:
  FuzzKeys(std::string_view input, dz::fuzz::FuzzProgram*& run) : input_(input), run_(run) {}

  void KeysWanted(dz::KeySink& sink, bool blocking) override {
    (void)blocking;
    for (;;) {
      if (at_ >= input_.size()) {
        throw dz::ProgramEnded{dz::EndReason::kScriptEnded};
      }
      const auto byte = static_cast<uint8_t>(input_[at_++]);
      if (std::optional<dz::KeyPress> key = Act(byte)) {
        sink.Press(*key);
        while (burst_ > 0 && at_ < input_.size()) {
          --burst_;
          if (std::optional<dz::KeyPress> more = Act(static_cast<uint8_t>(input_[at_++]))) {
            sink.Press(*more);
          }
        }
        return;
      }
    }
  }
  void Bell() override {}

 private:
  uint8_t NextByte() { return at_ < input_.size() ? static_cast<uint8_t>(input_[at_++]) : 0; }

  // The key of a byte, or nothing when the byte was an event.
  std::optional<dz::KeyPress> Act(uint8_t byte) {
    if (byte < 128) {
      switch (byte) {
        case 13:
          return dz::KeyPressNamed("Enter");
        case 8:
          return dz::KeyPressNamed("Backspace");
        case 27:
          return dz::KeyPressNamed("Esc");
        case 9:
          return dz::KeyPressNamed("Tab");
        default:
          break;
      }
      dz::KeyPress key;
      key.code = byte;
      return key;
    }
    const size_t index = byte - 128u;
    if (index >= std::size(kSpecials)) {
      dz::KeyPress key;
      key.code = byte;
      return key;
    }
    dz::fuzz::FuzzProgram& run = *run_;
    switch (kSpecials[index].event) {
      case Event::kKey:
        return dz::KeyPressNamed(kSpecials[index].name);
      case Event::kPrinterOff:
        run.printer.FailAfter(0, 24);
        break;
      case Event::kOutOfPaper:
        run.printer.FailAfter(NextByte(), 27);
        break;
      case Event::kPrinterMended:
        run.printer.Mend();
        break;
      case Event::kDriveOut:
        run.drive.ready = false;
        break;
      case Event::kDriveIn:
        run.drive.ready = true;
        break;
      case Event::kDiskFull:
        NextByte();  // once the point of the cut inside the write; kept so seeds keep their keys
        run.dos.InjectFault(dz::DosOp::kWrite, ENOSPC);
        break;
      case Event::kReadFails:
        run.dos.InjectFault(dz::DosOp::kRead, EIO);
        break;
      case Event::kOpenRefused:
        run.dos.InjectFault(dz::DosOp::kOpen, EACCES);
        break;
      case Event::kCloseFails:
        run.dos.InjectFault(dz::DosOp::kClose, EIO);
        break;
      case Event::kBurst:
        burst_ = 20;
        break;
    }
    return std::nullopt;
  }

  std::string_view input_;
  dz::fuzz::FuzzProgram*& run_;
  size_t at_ = 0;
  int burst_ = 0;
};

std::string Records(int count) {
  std::string bytes;
  for (int k = 1; k <= count; ++k) {
    std::string record = "KIND " + std::to_string(k);
    record.resize(20, ' ');
    record += k == 1 ? " 3" : "";
    record.resize(kRecord, ' ');
    bytes += record;
  }
  return bytes;
}

const std::string kIndexLines =
    " 1            LETTER   TXT      1234 03-07-89   5:02p  DSK100- 1\r\n"
    " 2            BUDGET   BAS       880 03-07-89   5:02p  DSK100- 2\r\n";

// The lines the program appended: each whole, in the index line's layout, with a category
// from 0 to 150.
void CheckAppendedLines(const std::string& appended) {
  Check(appended.empty() || appended.compare(appended.size() - 2, 2, "\r\n") == 0,
        "DISK1.IDX ends with a whole line", Escaped(appended));
  for (size_t start = 0; start < appended.size();) {
    const size_t end = appended.find("\r\n", start);
    const std::string line = appended.substr(start, end - start);
    start = end + 2;
    Check(std::none_of(line.begin(), line.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 32; }),
          "a line holds no control byte, whatever the names on the diskette", Escaped(line));
    Check(line.size() > 42 && line[0] == ' ' && line.compare(42, 7, "DSK100-") == 0,
          "an appended line has the index line's layout", Escaped(line));
    const size_t digits_end = line.find(' ', 1);
    const std::string digits = line.substr(1, digits_end - 1);
    Check(!digits.empty() && digits.size() <= 3 &&
              digits.find_first_not_of("0123456789") == std::string::npos &&
              std::stoi(digits) <= 150,
          "an appended line's category is a whole number from 0 to 150", Escaped(line));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > kMaxInput) {
    return 0;
  }
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const uint8_t setup = data[0];
  input.remove_prefix(1);

  std::string categories;
  switch ((setup >> 5) & 3) {
    case 0:
      break;
    case 1:
      categories = Records(4);
      break;
    case 2:
      categories = Records(150);
      break;
    case 3: {
      const size_t length = input.empty() ? 0 : static_cast<uint8_t>(input[0]);
      input.remove_prefix(input.empty() ? 0 : 1);
      categories = std::string(input.substr(0, length));
      input.remove_prefix(categories.size());
      break;
    }
  }
  // A diskette with any bytes in its names and label, as an image may have: a length byte
  // and the bytes.
  std::string hostile_names;
  if ((setup & 0x0f) != 0 && !input.empty()) {
    const size_t length = static_cast<uint8_t>(input[0]);
    input.remove_prefix(1);
    hostile_names = std::string(input.substr(0, length));
    input.remove_prefix(hostile_names.size());
  }
  const std::string index = (setup & 0x80) != 0 ? kIndexLines : std::string();
  dz::MemoryDosFiles files;
  if (!categories.empty() || (setup & 0x10) != 0) {
    files.Put("FILTYPS.DAT", categories);
  }
  if (!index.empty()) {
    files.Put("DISK1.IDX", index);
  }

  dz::fuzz::FuzzProgram* current = nullptr;
  FuzzKeys keys(input, current);
  {
    dz::fuzz::FuzzProgram run(files, keys);
    current = &run;
    run.drive.count = setup & 0x0f ? (setup & 0x0f) * 2 : 0;
    run.drive.name_bytes = hostile_names;
    dz::RunProgram(run.program);
  }

  // Nothing stored before is lost: the index keeps its lines and only grows by whole
  // lines; the category file keeps every whole record's name (record 1's counter field
  // is the program's to change) and grows only by whole records.
  const std::string index_after = files.Contents("DISK1.IDX");
  Check(index_after.compare(0, index.size(), index) == 0, "DISK1.IDX keeps its lines");
  CheckAppendedLines(index_after.substr(index.size()));

  const std::string categories_after = files.Contents("FILTYPS.DAT");
  Check(categories_after.size() >= categories.size(), "FILTYPS.DAT never shrinks");
  Check(categories_after.size() == categories.size() || categories_after.size() % kRecord == 0,
        "FILTYPS.DAT grows by whole records",
        std::to_string(categories.size()) + " -> " + std::to_string(categories_after.size()));
  for (size_t offset = 0; offset + kRecord <= categories.size(); offset += kRecord) {
    const size_t kept = offset == 0 ? 20 : kRecord;
    Check(categories_after.compare(offset, kept, categories, offset, kept) == 0,
          "a record of FILTYPS.DAT keeps its name", std::to_string(offset / kRecord + 1));
  }
  return 0;
}
