/*
 * Builds the document as a run of numbered objects and notes the byte offset where each begins,
 * because the cross-reference table at the end must list them. The constructor writes the fixed
 * objects except the page tree, AddPage appends two objects for a page, and Finish writes the
 * tree, the table and the trailer. Document bytes pass through Put, which buffers them and
 * advances the offset, and Drain hands them to the file. Offsets of fixed objects stay in memory;
 * those of page objects go to the scratch file as finished table lines, which Finish copies back.
 */
#include "printers/pdf_document.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>

#include "pc/cp437.h"

namespace dz {
namespace {

// The objects every document has, then two for each page: the page and its content.
constexpr uint32_t kCatalog = 1;
// The dictionary strings below spell these numbers out ("2 0 R", "[5 0 R]", "8 0 R"), so a
// renumbering must change both places.
constexpr uint32_t kPageTree = 2;
constexpr uint32_t kInfo = 3;
constexpr uint32_t kFont = 4;
constexpr uint32_t kCidFont = 5;
constexpr uint32_t kDescriptor = 6;
constexpr uint32_t kFontFile = 7;
constexpr uint32_t kToUnicode = 8;
constexpr uint32_t kCidToGid = 9;
// Numbers below this one index fixed_offsets_, which has ten slots, so the two must change
// together.
constexpr uint32_t kFirstPage = 10;

// Page 0 is object 10 with content 11, page 1 is 12 with 13. Given the page count, it yields the
// first unused number.
uint32_t PageObject(uint32_t page) { return kFirstPage + 2 * page; }

constexpr size_t kBufferSize = 256 * 1024;

std::string Number(double value) {
  std::string text;
  AppendPdfNumber(text, value);
  return text;
}

// Appends the cross-reference line of an object that begins at `offset`.
void AppendXrefLine(std::string& out, uint64_t offset) {
  // The format wants exactly 20 bytes an entry: ten digits, a space, five digits, a space, the
  // letter, then a space and a line feed as a two-byte line end.
  char line[32];
  out.append(line, static_cast<size_t>(std::snprintf(line, sizeof line, "%010llu 00000 n \n",
                                                     static_cast<unsigned long long>(offset))));
}

std::string Hex4(uint32_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
  return text;
}

// A text string of the document's information: UTF-16BE with its byte order mark, the
// bytes of `utf8` that are not UTF-8 shown as the replacement character.
std::string TextString(std::string_view utf8) {
  std::string hex = "<FEFF";
  while (!utf8.empty()) {
    Utf8Char c = DecodeUtf8(utf8);
    // Length 0 marks a byte that does not decode; counting it as one byte keeps the loop moving.
    if (c.length == 0) c = {U'\uFFFD', 1};
    utf8.remove_prefix(c.length);
    // Values past 16 bits become a surrogate pair: U+1F600 leaves v = F600, which gives D83D and
    // DE00.
    if (c.value >= 0x10000) {
      const uint32_t v = c.value - 0x10000;
      hex += Hex4(0xD800 + (v >> 10)) + Hex4(0xDC00 + (v & 0x3FF));
    } else {
      hex += Hex4(c.value);
    }
  }
  return hex + ">";
}

// A font subset's name carries a tag of six capitals; this one is made from the subset, so
// that a different subset gets a different name.
std::string SubsetTag(const std::string& program) {
  uint32_t hash = 2166136261u;
  for (char c : program) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
  std::string tag;
  // Base-26 digits, lowest first: a hash of 27 would give BBAAAA.
  for (int i = 0; i < 6; ++i, hash /= 26) tag += static_cast<char>('A' + hash % 26);
  return tag + "+";
}

// The map from the document's character codes to Unicode, for text extraction.
std::string ToUnicodeCMap() {
  std::string map =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  // A bfchar block may hold at most 100 entries, so the codes go out as 1..100, 101..200 and
  // 201..255.
  for (int first = 1; first < 256; first += 100) {
    const int last = std::min(255, first + 99);
    map += std::to_string(last - first + 1) + " beginbfchar\n";
    for (int code = first; code <= last; ++code) {
      map += "<" + Hex4(static_cast<uint32_t>(code)) + "> <" +
             Hex4(Cp437Glyph(static_cast<uint8_t>(code))) + ">\n";
    }
    map += "endbfchar\n";
  }
  return map + "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}

// An unlinked file in `folder` for scratch data, or -1.
int OpenScratchFile(const std::string& folder) {
  // O_TMPFILE makes a file that never has a name. Where that fails, a named file is made and
  // unlinked at once, so either way its space is freed when the descriptor closes.
  int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string name = folder + "/.dizoruz-scratch-XXXXXX";
  fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) unlink(name.c_str());
  return fd;
}

// "OUT.pdf" gives ".", "/OUT.pdf" gives "/", "a/OUT.pdf" gives "a".
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool WriteAll(int fd, std::string_view bytes, int& error_number) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // A write that returns 0 sets no errno, so it is reported as a full disk.
      error_number = written < 0 ? errno : ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

}  // namespace

// The cast cuts toward zero, so the half is added away from zero: 1.2346 becomes 1235.1 and then
// 1235, and -0.5 becomes -500.5 and then -500.
int64_t PdfThousandths(double value) {
  return static_cast<int64_t>(value * 1000 + (value < 0 ? -0.5 : 0.5));
}

void AppendPdfNumber(std::string& out, double value) {
  int64_t thousandths = PdfThousandths(value);
  // The sign goes out first because the division would lose it: -500 / 1000 is 0. A value that
  // rounds to zero gets no minus.
  if (thousandths < 0) {
    out += '-';
    thousandths = -thousandths;
  }
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, thousandths / 1000).ptr);
  // For 7.25 the fraction 250 gives ".250", cut to ".25". A fraction other than 0 has a nonzero
  // digit, so the trimming stops before the point.
  if (int fraction = static_cast<int>(thousandths % 1000); fraction != 0) {
    char decimals[4] = {'.', static_cast<char>('0' + fraction / 100),
                        static_cast<char>('0' + fraction / 10 % 10),
                        static_cast<char>('0' + fraction % 10)};
    int length = 4;
    while (decimals[length - 1] == '0') --length;
    out.append(decimals, static_cast<size_t>(length));
  }
}

PdfDocumentWriter::PdfDocumentWriter(int fd, const std::string& name, const PrinterFont& font,
                                     double width, double height, std::string_view title)
    : fd_(fd), name_(name), width_(width), height_(height) {
  out_.reserve(kBufferSize * 2);
  scratch_.reserve(kBufferSize);
  scratch_fd_ = OpenScratchFile(FolderOf(name));
  if (scratch_fd_ < 0) {
    Fail("scratch file in " + FolderOf(name), errno);
    return;
  }
  Put("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
  BeginObject(kCatalog);
  Put("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
  BeginObject(kInfo);
  Put("<< /Title " + TextString(title) + " /Creator (DIZORUZ) /Producer (DIZORUZ) >>\nendobj\n");
  PutFont(font);
}

// Bytes still buffered are dropped here; only Finish writes out the last of them.
PdfDocumentWriter::~PdfDocumentWriter() {
  if (scratch_fd_ >= 0) close(scratch_fd_);
}

void PdfDocumentWriter::PutFont(const PrinterFont& font) {
  auto scaled = [&](int units) { return std::to_string(font.Thousandths(units)); };
  const std::string name = "/" + SubsetTag(font.program) + font.postscript_name;
  BeginObject(kFont);
  Put("<< /Type /Font /Subtype /Type0 /BaseFont " + name +
      " /Encoding /Identity-H /DescendantFonts [5 0 R] /ToUnicode 8 0 R >>\nendobj\n");
  // Every code advances one column: the width of M.
  BeginObject(kCidFont);
  Put("<< /Type /Font /Subtype /CIDFontType2 /BaseFont " + name +
      " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
      " /FontDescriptor 6 0 R /DW " +
      scaled(font.advance) + " /CIDToGIDMap 9 0 R >>\nendobj\n");
  BeginObject(kDescriptor);
  Put("<< /Type /FontDescriptor /FontName " + name + " /Flags 5 /FontBBox [" +
      scaled(font.bbox[0]) + " " + scaled(font.bbox[1]) + " " + scaled(font.bbox[2]) + " " +
      scaled(font.bbox[3]) + "] /ItalicAngle 0 /Ascent " + scaled(font.ascent) + " /Descent " +
      scaled(font.descent) + " /CapHeight " + scaled(font.cap_height) +
      " /StemV 80 /FontFile2 7 0 R >>\nendobj\n");
  BeginObject(kFontFile);
  // Length1 is the size of the font before compression; PutStream adds the compressed Length
  // itself.
  PutStream("/Length1 " + std::to_string(font.program.size()), font.program);
  BeginObject(kToUnicode);
  PutStream("", ToUnicodeCMap());
  std::string glyphs;
  // Two bytes for each code, high byte first, so the glyph of code 65 lies at bytes 130 and 131.
  for (uint16_t glyph : font.glyph) {
    glyphs += static_cast<char>(glyph >> 8);
    glyphs += static_cast<char>(glyph & 0xFF);
  }
  BeginObject(kCidToGid);
  PutStream("", glyphs);
}

// The page must begin before its content: the scratch file holds bare offsets without object
// numbers, so the order of the BeginObject calls is what numbers them.
void PdfDocumentWriter::AddPage(std::string_view content) {
  const uint32_t page = PageObject(pages_++);
  BeginObject(page);
  Put("<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(page + 1) + " 0 R >>\nendobj\n");
  BeginObject(page + 1);
  PutStream("", content);
}

bool PdfDocumentWriter::Finish() {
  if (pages_ == 0) AddPage("");
  BeginObject(kPageTree);
  // Page size and font resource stand on the tree, from which every page inherits them.
  Put("<< /Type /Pages /MediaBox [0 0 " + Number(width_) + " " + Number(height_) +
      "] /Resources << /Font << /F1 4 0 R >> /ProcSet [/PDF /Text] >> /Count " +
      std::to_string(pages_) + "\n/Kids [");
  for (uint32_t page = 0; page < pages_; ++page) {
    Put(std::to_string(PageObject(page)) + (page % 10 == 9 ? " 0 R\n" : " 0 R "));
  }
  Put("] >>\nendobj\n");
  // Taken before the table is put, since startxref must give the offset of the word xref.
  const uint64_t table = offset_;
  // Counts object 0 too: three pages give 16, for objects 0 to 15.
  const uint32_t objects = PageObject(pages_);
  Put("xref\n0 " + std::to_string(objects) + "\n0000000000 65535 f \n");
  std::string fixed_lines;
  for (uint32_t object = 1; object < kFirstPage; ++object) {
    AppendXrefLine(fixed_lines, fixed_offsets_[object]);
  }
  Put(fixed_lines);
  // The pages' lines, as the scratch file kept them.
  DrainScratch();
  std::string block(kBufferSize, '\0');
  // pread takes its own position, because the writes have left the file's position at the end.
  for (off_t at = 0; !Failed();) {
    const ssize_t got = pread(scratch_fd_, block.data(), block.size(), at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) Fail("read(scratch file)", errno);
    if (got <= 0) break;
    Put(std::string_view(block.data(), static_cast<size_t>(got)));
    at += got;
  }
  Put("trailer\n<< /Size " + std::to_string(objects) + " /Root 1 0 R /Info 3 0 R >>\nstartxref\n" +
      std::to_string(table) + "\n%%EOF\n");
  Drain();
  return !Failed();
}

void PdfDocumentWriter::Put(std::string_view bytes) {
  if (Failed()) return;
  out_ += bytes;
  // Counts bytes when they are buffered, so offsets are right before anything reaches the file.
  offset_ += bytes.size();
  if (out_.size() >= kBufferSize) Drain();
}

// Must come before any other bytes of the object, as the current offset is recorded as its start.
void PdfDocumentWriter::BeginObject(uint32_t number) {
  if (number < kFirstPage) {
    fixed_offsets_[number] = offset_;
  } else {
    AppendXrefLine(scratch_, offset_);
    if (scratch_.size() >= kBufferSize) DrainScratch();
  }
  Put(std::to_string(number) + " 0 obj\n");
}

void PdfDocumentWriter::Deflater::operator()(z_stream_s* stream) const {
  deflateEnd(stream);
  delete stream;
}

void PdfDocumentWriter::PutStream(std::string_view dictionary, std::string_view data) {
  // One compressor for all the streams, reset between them: starting a new one for every
  // page would clear its tables for every page.
  if (deflater_ == nullptr) {
    // make_unique zeroes the struct, which tells zlib to use its default allocators. The deleter
    // takes over only after deflateInit succeeds, so deflateEnd never sees an unprepared stream.
    auto stream = std::make_unique<z_stream_s>();
    if (deflateInit(stream.get(), Z_DEFAULT_COMPRESSION) != Z_OK) {
      Fail("deflate", ENOMEM);
      return;
    }
    deflater_.reset(stream.release());
  } else {
    deflateReset(deflater_.get());
  }
  // With room for the bound, a single deflate call can finish the stream. The buffer only grows
  // and is reused.
  const uLong bound = deflateBound(deflater_.get(), static_cast<uLong>(data.size()));
  if (deflated_.size() < bound) deflated_.resize(bound);
  z_stream_s& stream = *deflater_;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(deflated_.data());
  stream.avail_out = static_cast<uInt>(deflated_.size());
  if (deflate(&stream, Z_FINISH) != Z_STREAM_END) {
    Fail("deflate", ENOMEM);
    return;
  }
  const size_t length = stream.total_out;
  Put("<< /Length " + std::to_string(length) + " /Filter /FlateDecode");
  if (!dictionary.empty()) {
    Put(" ");
    Put(dictionary);
  }
  Put(" >>\nstream\n");
  Put(std::string_view(deflated_.data(), length));
  Put("\nendstream\nendobj\n");
}

void PdfDocumentWriter::Drain() {
  if (!Failed() && !WriteAll(fd_, out_, error_number_)) failed_step_ = "write(" + name_ + ")";
  out_.clear();
}

void PdfDocumentWriter::DrainScratch() {
  if (!Failed() && !WriteAll(scratch_fd_, scratch_, error_number_)) {
    failed_step_ = "write(scratch file in " + FolderOf(name_) + ")";
  }
  scratch_.clear();
}

void PdfDocumentWriter::Fail(std::string step, int error_number) {
  if (Failed()) return;
  // Zero would read as no failure, so it is replaced.
  error_number_ = error_number == 0 ? EIO : error_number;
  failed_step_ = std::move(step);
}

}  // namespace dz
