// Who answers the questions of the indexing run in place of the keyboard: an unattended run
// gives the label answer, each file's category and whether another diskette follows, and
// the run writes exactly the files it writes when the same answers are typed.
#pragma once

#include <string>
#include <string_view>

#include "runtime/format.h"

namespace dz {

struct Program;

// What the user would type on a file line: the number, and for a number above
// `CategoryCount` the name of the category it creates.
struct FileAnswer {
  Extended typed = 0;
  std::string name;
};

class IndexingAnswers {
 public:
  virtual ~IndexingAnswers() = default;
  // The answer to the label question.
  virtual bool LabelsWanted() = 0;
  // The answer for the file line `dir_entry` of diskette `p.disk_id`. It must select a
  // category the table can hold; when it cannot answer, it ends the program.
  virtual FileAnswer CategoryOf(Program& p, std::string_view dir_entry) = 0;
  // The answer to "DO ANOTHER", asked once the diskette is counted.
  virtual bool AnotherDiskette(Program& p) = 0;
};

}  // namespace dz
