/*
 * Keeps the category names and the disk counter in one random-access file, with a table of the
 * names in memory beside it. Every access goes through one record buffer: a read fills it, setting
 * a field changes only that view's bytes, and a write puts the whole record back, so the order of
 * these steps matters. One of the open functions must come first, and the counter needs the one
 * for indexing, as the report binds no counter view.
 */
#include "catalog/category_file.h"

#include <string>

#include "program/program.h"

namespace dz {
namespace {

constexpr int kCounterRecord = 1;

void OpenCategoryFile(Program& p, std::string_view mode, std::string_view name,
                      const std::vector<int>& views) {
  p.Step([&] { p.files.Open(mode, kCategoryFile, name, kCategoryRecordLength); });
  p.Step([&] { p.files.BindFields(kCategoryFile, views); });
}

}  // namespace

void OpenCategoryFileForIndexing(Program& p) {
  p.Step([&] { p.files.Close(kCategoryFile); });
  OpenCategoryFile(p, "R", "FILTYPS.DAT", {kCategoryNameWidth, kCategorySecondWidth});
}

void OpenCategoryFileForReport(Program& p) {
  OpenCategoryFile(p, "r", "filtyps.dat", {kCategoryNameWidth});
}

void CountCategories(Program& p) {
  p.Step([&] { p.category_count = Store(p.files.Length(kCategoryFile) / kCategoryRecordLength); });
}

void LoadCategoryTable(Program& p) {
  CountCategories(p);
  // The count may have a fraction: 95 bytes give 3.17, so records 1 to 3 are loaded.
  for (int k = 1; k <= p.category_count; ++k) {
    p.Step([&] { p.files.ReadRecord(kCategoryFile, k); });
    p.Step([&] { p.categories.Entry(k) = p.files.FieldText(kCategoryFile, kNameView); });
  }
}

Extended ReadDiskCounter(Program& p) {
  p.Step([&] { p.files.ReadRecord(kCategoryFile, kCounterRecord); });
  return p.Step([&] { return TextValue(p.files.FieldText(kCategoryFile, kCounterView)); });
}

void AdvanceDiskCounter(Program& p) {
  const Extended counter = ReadDiskCounter(p);
  p.Step([&] { p.files.SetField(kCategoryFile, kCounterView, NumberText(1 + counter)); });
  p.Step([&] { p.files.WriteRecord(kCategoryFile, kCounterRecord); });
}

int NextCategoryNumber(const Program& p) { return ToWhole(p.category_count + 1); }

int AppendCategory(Program& p, std::string_view name) {
  // Taken before the count goes up, since the table entry below must get the number of the record
  // just written; a count of 3.17 gives 4.
  const int number = p.Step([&] { return NextCategoryNumber(p); });
  p.Step([&] { p.files.SetField(kCategoryFile, kNameView, name); });
  p.Step([&] { p.files.WriteRecord(kCategoryFile, p.category_count + 1); });
  p.Step([&] { p.category_count = Store(p.category_count + 1); });
  p.Step([&] { p.categories.Entry(number) = std::string(name); });
  return number;
}

}  // namespace dz
