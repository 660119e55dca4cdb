// The paper of the line printer: the bytes LPT1: receives, laid out as sheets of 66 lines of
// 80 columns as on the continuous paper the printout was made for, and the shapes that draw
// its line-drawing characters.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

namespace dz {

inline constexpr int kPaperLines = 66;
inline constexpr int kPaperColumns = 80;

// What the printer does with a byte. CR returns the head to column 1, LF advances the paper
// one line and leaves the head where it is (as on the printer: the system sends CR LF), FF
// goes to column 1 of the next sheet (on a sheet that has received nothing yet it does
// nothing), NUL is ignored. Every other byte, control codes included, prints its code page
// 437 glyph, so stray bytes can be seen on the paper; a blank leaves the paper as it was.
//
// A PDF printer's own mark, byte 30 (the program sends no such byte to LPT1:): a diskette
// label starts. Labels are not laid one after another on the sheet but each on its own
// label of a sheet of labels (below), until a form feed ends the labels.
enum class PaperAction { kIgnore, kCarriageReturn, kLineFeed, kFormFeed, kPrint, kLabel };
inline constexpr unsigned char kLabelMark = 30;
PaperAction ActionOf(unsigned char byte);

// A sheet of labels holds up to 9 labels of up to 7 lines (a label is 6 lines, one more
// when a retried line began with a line end); label k's lines are lines 7k to 7k + 6 of
// the cells, its lines beyond the 7th are lost as they would run off the label.
inline constexpr int kLabelsPerSheet = 9;
inline constexpr int kLabelLines = 7;

// One sheet: the code printed in each cell, 0 where nothing was printed; or a sheet of
// labels.
struct PaperSheet {
  std::array<std::array<uint8_t, kPaperColumns>, kPaperLines> cells{};
  int labels = 0;  // a sheet of labels: how many it holds
};

// The paper as the bytes leave it. A byte printed where the head stands after column 80
// first moves the head to column 1 of the next line, as the printer's full line buffer does
// (so the CR LF the system sends after the 80th character gives no blank line). A printed
// character replaces what an earlier one left in its cell (overprinting keeps the last).
class Paper {
 public:
  using SheetSink = std::function<void(const PaperSheet&)>;

  // Keeps every sheet.
  Paper();
  // Hands every completed sheet to `sink` and keeps only the one under the head, so that a
  // printout of any length takes the memory of one sheet.
  explicit Paper(SheetSink sink);

  void Feed(unsigned char byte);
  void Feed(std::string_view bytes);
  // With a sink: hands it the sheet under the head when that has received a byte.
  void Finish();

  // The sheets kept, then the sheet under the head when it has received a byte.
  std::span<const PaperSheet> Sheets() const;
  // Sheets that have left the printer: their 66th line was passed, or a form feed came.
  size_t CompletedSheets() const { return completed_; }

 private:
  void NextLine();
  void EndSheet();
  void StartLabel();

  SheetSink sink_;
  std::vector<PaperSheet> sheets_;  // the last one is under the head
  size_t completed_ = 0;
  bool started_ = false;        // the last sheet has received a byte
  bool labelling_ = false;      // the last sheet is a sheet of labels
  bool label_printed_ = false;  // the last label has received a character
  int line_ = 0;
  int column_ = 0;  // 0..80; 80 after the 80th character of a line
};

// A filled rectangle of a cell, in points from the cell's top left corner; `ink` is the
// share of black (1 solid, 0.25 to 0.75 for the shades).
struct InkRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  double ink = 1;
};

// The rectangles that draw a shade, block or line-drawing character (codes 176 to 223) in a
// cell of the given size; empty for every other code. Lines meet the cell's edges at fixed
// places, so that neighbouring characters join without a gap.
std::vector<InkRect> CellInk(uint8_t code, double cell_width, double cell_height);

}  // namespace dz
