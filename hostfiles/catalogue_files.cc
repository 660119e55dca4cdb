/*
 * Tells whether a printer target is one of the catalogue's own files, first by the folder it lies
 * in and then by its name, and words the refusal for the user.
 */
#include "hostfiles/catalogue_files.h"

#include <filesystem>

#include "base/ascii.h"
#include "hostfiles/catalogue_lock.h"

namespace dz {
namespace {

constexpr std::string_view kCatalogueFiles[] = {
    "FILTYPS.DAT",           "DISK1.IDX", "DISK2.IDX", "TEMP.FIL", "FEED.LOG", "DIZORUZ.DB",
    CatalogueLock::kFileName};

}  // namespace

std::string_view CatalogueFileOf(const std::string& target, const std::string& folder) {
  if (target.empty() || target[0] == '|') return {};
  const std::filesystem::path path = std::filesystem::absolute(target).lexically_normal();
  std::error_code no_folder;
  // Compares the folders themselves, so another spelling of the path or a symbolic link to the
  // folder still matches. A folder that cannot be looked up gives false through the error code,
  // not an exception.
  if (!std::filesystem::equivalent(path.parent_path(), folder.empty() ? "." : folder, no_folder)) {
    return {};
  }
  for (std::string_view name : kCatalogueFiles) {
    if (SameIgnoringAsciiCase(path.filename().string(), name)) return name;
  }
  return {};
}

std::string PrinterTargetProblem(std::string_view flag, const std::string& target,
                                 const std::string& folder) {
  const std::string_view file = CatalogueFileOf(target, folder);
  if (file.empty()) return {};
  return std::string(flag) + " " + target + " is the catalogue's " + std::string(file) +
         "; print to another file";
}

}  // namespace dz
