// disk2.idx, the copy of DISK1.IDX sorted from column 13 that the report prints: the sort
// command that makes it, and whether the copy on disk still stands for the index.
#pragma once

#include <string_view>

namespace dz {

class DosFileServices;
struct Program;

inline constexpr std::string_view kSortCommand = "sort /+13 <disk1.idx >disk2.idx";

// True when DISK1.IDX exists and disk2.idx is missing, differs from it in size, or is older:
// lines were appended since the last sort (a run ended by F2, F10, an error or a kill).
bool SortedIndexIsStale(const DosFileServices& dos);

// One step: the sort, when the sorted index is stale, so that the report prints from the
// current index. Nothing is shown. Where the catalogue cannot be written the sorted index
// is printed as it is; any other failure of the sort is raised as the command raises it.
void RefreshSortedIndex(Program& p);

}  // namespace dz
