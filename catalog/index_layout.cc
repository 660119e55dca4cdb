/*
 * Builds an index line as one sequence of channel items; IndexLineText runs that same sequence
 * into a collecting channel and returns its bytes, so the text and written forms cannot differ.
 */
#include "catalog/index_layout.h"

namespace dz {

std::string DiskIdOf(Extended number) { return std::string(kDiskIdPrefix) + NumberText(number); }

void PutIndexLine(OutputChannel& channel, Extended category, std::string_view dir_entry,
                  std::string_view disk_id) {
  PutNumberItem(channel, category);
  PutZoneMove(channel);
  PutTextItem(channel, dir_entry);
  PutZoneMove(channel);
  PutTextItem(channel, disk_id);
  PutLineEnd(channel);
}

std::string IndexLineText(Extended category, std::string_view dir_entry, std::string_view disk_id) {
  CollectingChannel channel;
  PutIndexLine(channel, category, dir_entry, disk_id);
  return channel.Bytes();
}

}  // namespace dz
