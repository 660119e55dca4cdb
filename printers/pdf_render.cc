#include "printers/pdf_render.h"

#include <algorithm>
#include <utility>

namespace dz {
namespace {

enum Weight : uint8_t { kNone = 0, kSingle = 1, kDouble = 2 };

// The four arms of a line-drawing character, from the centre of its cell to an edge.
struct Arms {
  uint8_t up = kNone;
  uint8_t down = kNone;
  uint8_t left = kNone;
  uint8_t right = kNone;
};

constexpr uint8_t kFirstLine = 179;
constexpr uint8_t kLastLine = 218;

// Codes 179 to 218 of code page 437: the single and double line-drawing characters.
constexpr Arms kLineArms[kLastLine - kFirstLine + 1] = {
    {1, 1, 0, 0},  // 179 │
    {1, 1, 1, 0},  // 180 ┤
    {1, 1, 2, 0},  // 181 ╡
    {2, 2, 1, 0},  // 182 ╢
    {0, 2, 1, 0},  // 183 ╖
    {0, 1, 2, 0},  // 184 ╕
    {2, 2, 2, 0},  // 185 ╣
    {2, 2, 0, 0},  // 186 ║
    {0, 2, 2, 0},  // 187 ╗
    {2, 0, 2, 0},  // 188 ╝
    {2, 0, 1, 0},  // 189 ╜
    {1, 0, 2, 0},  // 190 ╛
    {0, 1, 1, 0},  // 191 ┐
    {1, 0, 0, 1},  // 192 └
    {1, 0, 1, 1},  // 193 ┴
    {0, 1, 1, 1},  // 194 ┬
    {1, 1, 0, 1},  // 195 ├
    {0, 0, 1, 1},  // 196 ─
    {1, 1, 1, 1},  // 197 ┼
    {1, 1, 0, 2},  // 198 ╞
    {2, 2, 0, 1},  // 199 ╟
    {2, 0, 0, 2},  // 200 ╚
    {0, 2, 0, 2},  // 201 ╔
    {2, 0, 2, 2},  // 202 ╩
    {0, 2, 2, 2},  // 203 ╦
    {2, 2, 0, 2},  // 204 ╠
    {0, 0, 2, 2},  // 205 ═
    {2, 2, 2, 2},  // 206 ╬
    {1, 0, 2, 2},  // 207 ╧
    {2, 0, 1, 1},  // 208 ╨
    {0, 1, 2, 2},  // 209 ╤
    {0, 2, 1, 1},  // 210 ╥
    {2, 0, 0, 1},  // 211 ╙
    {1, 0, 0, 2},  // 212 ╘
    {0, 1, 0, 2},  // 213 ╒
    {0, 2, 0, 1},  // 214 ╓
    {2, 2, 1, 1},  // 215 ╫
    {1, 1, 2, 2},  // 216 ╪
    {1, 0, 1, 0},  // 217 ┘
    {0, 1, 0, 1},  // 218 ┌
};

// One arm seen along its own axis: `toward_end` is true for the arms that run from the
// centre to the far edge (right, down). `opposite` is the arm on the same axis; `before`
// and `after` are the arms across it (up and down for a horizontal arm, left and right for
// a vertical one).
struct ArmView {
  uint8_t weight = kNone;
  bool toward_end = false;
  bool horizontal = false;
  uint8_t opposite = kNone;
  uint8_t before = kNone;
  uint8_t after = kNone;
};

// How far from the centre, toward the arm's own edge, a line of the arm stops: positive
// short of the centre, negative past it. `offset` is the line's place across the axis (0
// for a single line, -gap or +gap for the two lines of a double one). The rules make the
// lines of a double arm meet those of its neighbours at their corners, and a single line
// end on the nearer or the farther line of a double one as the glyphs of the PC show them.
double StopDistance(const ArmView& arm, double offset, double gap) {
  if (offset == 0) {
    if (arm.opposite != kNone) return 0;  // a line that runs through
    const uint8_t widest = std::max(arm.before, arm.after);
    if (widest != kDouble) return 0;
    return (arm.before != kNone && arm.after != kNone) ? gap : -gap;
  }
  const uint8_t same_side = offset < 0 ? arm.before : arm.after;
  const uint8_t other_side = offset < 0 ? arm.after : arm.before;
  if (same_side != kNone) return same_side == kDouble ? gap : 0;
  if (other_side != kNone) return other_side == kDouble ? -gap : 0;
  return 0;
}

void AppendArm(const ArmView& arm, double width, double height, std::vector<InkRect>& out) {
  if (arm.weight == kNone) return;
  // Thickness and spacing follow the cell's width, so that lines of both axes look alike.
  const double thickness = width / 8;
  const double gap = width / 4;
  const double along_size = arm.horizontal ? width : height;
  const double across_size = arm.horizontal ? height : width;
  const double centre = along_size / 2;
  const double offsets_double[] = {-gap, gap};
  const double offsets_single[] = {0};
  std::span<const double> offsets =
      arm.weight == kDouble ? std::span<const double>(offsets_double) : offsets_single;
  for (double offset : offsets) {
    const double stop = StopDistance(arm, offset, gap);
    // The line reaches half its thickness beyond its stopping point, to fill the joint.
    const double start = arm.toward_end ? centre + stop - thickness / 2 : 0;
    const double end = arm.toward_end ? along_size : centre - stop + thickness / 2;
    const double across = across_size / 2 + offset - thickness / 2;
    if (arm.horizontal) {
      out.push_back({start, across, end - start, thickness, 1});
    } else {
      out.push_back({across, start, thickness, end - start, 1});
    }
  }
}

}  // namespace

PaperAction ActionOf(unsigned char byte) {
  switch (byte) {
    case 0:
      return PaperAction::kIgnore;
    case 10:
      return PaperAction::kLineFeed;
    case 12:
      return PaperAction::kFormFeed;
    case 13:
      return PaperAction::kCarriageReturn;
    case kLabelMark:
      return PaperAction::kLabel;
    default:
      return PaperAction::kPrint;
  }
}

Paper::Paper() : sheets_(1) {}

Paper::Paper(SheetSink sink) : sink_(std::move(sink)), sheets_(1) {}

void Paper::Finish() {
  if (sink_ && started_) sink_(sheets_.back());
}

void Paper::Feed(unsigned char byte) {
  switch (ActionOf(byte)) {
    case PaperAction::kIgnore:
      return;
    case PaperAction::kCarriageReturn:
      column_ = 0;
      started_ = true;
      return;
    case PaperAction::kLineFeed:
      started_ = true;
      NextLine();
      return;
    case PaperAction::kFormFeed:
      if (started_) EndSheet();
      labelling_ = false;
      column_ = 0;
      return;
    case PaperAction::kLabel:
      StartLabel();
      return;
    case PaperAction::kPrint:
      if (labelling_) {
        const int line = (sheets_.back().labels - 1) * kLabelLines + line_;
        if (column_ < kPaperColumns && line_ < kLabelLines && byte != ' ') {
          sheets_.back().cells[line][column_] = byte;
          label_printed_ = true;
        }
        ++column_;
        return;
      }
      if (column_ == kPaperColumns) {
        NextLine();
        column_ = 0;
      }
      started_ = true;
      if (byte != ' ') sheets_.back().cells[line_][column_] = byte;
      ++column_;
      return;
  }
}

void Paper::Feed(std::string_view bytes) {
  for (char c : bytes) Feed(static_cast<unsigned char>(c));
}

std::span<const PaperSheet> Paper::Sheets() const {
  return std::span<const PaperSheet>(sheets_.data(), sheets_.size() - (started_ ? 0 : 1));
}

void Paper::NextLine() {
  if (labelling_) {
    ++line_;
  } else if (++line_ == kPaperLines) {
    EndSheet();
  }
}

void Paper::StartLabel() {
  // A label begun again before anything of it was printed (a retried first line) keeps
  // its place.
  if (labelling_ && !label_printed_) {
    line_ = 0;
    column_ = 0;
    return;
  }
  if (started_ && (!labelling_ || sheets_.back().labels == kLabelsPerSheet)) EndSheet();
  labelling_ = true;
  label_printed_ = false;
  started_ = true;
  ++sheets_.back().labels;
  line_ = 0;
  column_ = 0;
}

void Paper::EndSheet() {
  ++completed_;
  if (sink_) {
    sink_(sheets_.back());
    sheets_.back() = PaperSheet{};
  } else {
    sheets_.emplace_back();
  }
  line_ = 0;
  started_ = false;
}

std::vector<InkRect> CellInk(uint8_t code, double cell_width, double cell_height) {
  const double w = cell_width;
  const double h = cell_height;
  switch (code) {
    case 176:
      return {{0, 0, w, h, 0.25}};  // ░
    case 177:
      return {{0, 0, w, h, 0.5}};  // ▒
    case 178:
      return {{0, 0, w, h, 0.75}};  // ▓
    case 219:
      return {{0, 0, w, h, 1}};  // █
    case 220:
      return {{0, h / 2, w, h / 2, 1}};  // ▄
    case 221:
      return {{0, 0, w / 2, h, 1}};  // ▌
    case 222:
      return {{w / 2, 0, w / 2, h, 1}};  // ▐
    case 223:
      return {{0, 0, w, h / 2, 1}};  // ▀
    default:
      break;
  }
  std::vector<InkRect> out;
  if (code < kFirstLine || code > kLastLine) return out;
  const Arms& a = kLineArms[code - kFirstLine];
  AppendArm({a.up, false, false, a.down, a.left, a.right}, w, h, out);
  AppendArm({a.down, true, false, a.up, a.left, a.right}, w, h, out);
  AppendArm({a.left, false, true, a.right, a.up, a.down}, w, h, out);
  AppendArm({a.right, true, true, a.left, a.up, a.down}, w, h, out);
  return out;
}

}  // namespace dz
