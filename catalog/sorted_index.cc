#include "catalog/sorted_index.h"

#include "base/run_error.h"
#include "hostfiles/dos_file_services.h"
#include "program/program.h"

namespace dz {

bool SortedIndexIsStale(const DosFileServices& dos) {
  DosStatus index, sorted;
  if (DosError error = dos.Status("DISK1.IDX", index)) RaiseError(error.number, error.detail);
  if (!index.exists) return false;
  if (DosError error = dos.Status("disk2.idx", sorted)) RaiseError(error.number, error.detail);
  return !sorted.exists || sorted.size != index.size || sorted.modified_ns < index.modified_ns;
}

void RefreshSortedIndex(Program& p) {
  p.Step([&] {
    if (!SortedIndexIsStale(p.runtime.devices.files)) return;
    try {
      p.commands.Run(kSortCommand);
    } catch (const RunError& error) {
      // A catalogue that cannot be written (a write-protected disk, a CD) prints from the
      // sorted index it has.
      if (error.number != kErrWriteProtected && error.number != kErrAccessDenied) throw;
    }
  });
}

}  // namespace dz
