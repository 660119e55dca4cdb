// The title screen: a frame over rows 1 to 23, the program's name, a credit and a notice
// line, four lines that say where drive A: and the printer point, and the key prompt.
#include <algorithm>
#include <string>

#include "app/shell.h"
#include "program/program.h"

namespace dz {
namespace {

// The number of empty steps run before the keyboard is first polled.
constexpr int kPauseCount = 2000;

// Builds a row of 80 characters: two edges and 78 fills. The parameters are unsigned to carry the
// line-drawing codes above 127.
std::string FrameRow(unsigned char left, unsigned char fill, unsigned char right) {
  std::string row(1, static_cast<char>(left));
  row.append(78, static_cast<char>(fill));
  row.push_back(static_cast<char>(right));
  return row;
}

// Without a source drive A: is a drive without a diskette.
std::string DriveLine(const std::string& source) {
  if (source.empty()) return "Drive A: is empty (no --drive-a given)";
  return FitText("Drive A: is ", source, kTitleLineWidth);
}

}  // namespace

std::string FitText(const std::string& prefix, const std::string& subject, size_t width) {
  if (prefix.size() + subject.size() <= width) {
    return prefix + subject;
  }
  // Three places go to the dots. With the 12 characters of "Drive A: is " and a width of 77, room
  // is 62, so the last 62 characters of the subject stay. The comparison keeps the unsigned
  // subtraction from wrapping when the prefix leaves no space.
  const size_t room = width > prefix.size() + 3 ? width - prefix.size() - 3 : 0;
  return prefix + "..." + subject.substr(subject.size() - std::min(room, subject.size()));
}

// Draws the whole frame first and then writes the texts over it; the prompt replaces part of the
// bottom edge in row 23. Each console action goes through its own p.Step.
void RunTitleScreen(Program& p) {
  Console& con = p.console;
  p.Step([&] { con.ClearScreen(); });
  p.Step([&] { con.Locate(1, 1); });
  p.Step([&] { con.PrintText(FrameRow(201, 205, 187)); });
  // Only the top row is located; these rows continue from where the previous 80 characters left
  // the cursor.
  for (int row = 2; row <= 22; ++row) {
    p.Step([&] { con.PrintText(FrameRow(186, ' ', 186)); });
  }
  p.Step([&] { con.PrintText(FrameRow(200, 205, 188)); });

  const std::string name = "D  I  Z  O  R  U  Z";
  const std::string credit = "A catalogue of diskettes";
  const std::string notice = "Free to use, copy and share";
  p.Step([&] { con.Locate(2, CentreColumn(name)); });
  p.Step([&] { con.PrintText(name); });
  p.Step([&] { con.Locate(3, CentreColumn(credit)); });
  p.Step([&] { con.PrintText(credit); });
  p.Step([&] { con.Locate(4, CentreColumn(notice)); });
  p.Step([&] { con.PrintText(notice); });
  p.Step([&] { con.NewLine(); });

  const Devices& devices = p.runtime.devices;
  const std::string lines[4] = {
      "Feed your diskettes one after another and give every file a category",
      DriveLine(devices.drive_a.Describe()),
      FitText("Printer LPT1: is ", devices.printer.Describe(), kTitleLineWidth),
      "F1 index, F2 print, F10 quit",
  };
  for (int k = 1; k <= 4; ++k) {
    const std::string& line = lines[k - 1];
    p.Step([&] { con.Locate(6 + k, CentreColumn(line)); });
    p.Step([&] { con.PrintText(line); });
  }
  const std::string prompt = "[ Press any Key ]";
  p.Step([&] { con.Locate(23, CentreColumn(prompt)); });
  p.Step([&] { con.PrintText(prompt); });

  for (int count = 1; count <= kPauseCount; ++count) {
    p.Step([] {});
  }
  // Polls with no time limit until a key arrives; the key itself is dropped.
  while (p.Step([&] { return con.PollKeyboard(); }).empty()) {
  }
}

}  // namespace dz
