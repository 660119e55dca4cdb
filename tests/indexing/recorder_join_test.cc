// Where the indexing run waits for the recorder of the catalogue database: before the next
// diskette prompt, before a fed diskette is counted, and however the run ends, so that a
// diskette is done with before it can change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "indexing/indexing_run.h"
#include "tests/support/program_fixture.h"

namespace dz {
namespace {

// The recorder and the changer of the run as one log. A Settle is logged only when a
// diskette is in flight, with whether the diskette prompt was on the screen by then.
class JoinLog : public DisketteRecorder, public DisketteChanger {
 public:
  explicit JoinLog(const testing::ProgramRig& rig) : rig_(rig) {}
  void DisketteListed(const std::string& disk_id, DriveA&) override {
    log.push_back("listed " + disk_id);
    in_flight_ = true;
  }
  void Settle() override {
    if (!in_flight_) return;
    in_flight_ = false;
    log.push_back(rig_.RowStartingWith(std::string(24, ' ') + "Insert Diskette") != 0
                      ? "settled at the prompt"
                      : "settled");
  }
  void DisketteWanted() override { log.push_back("wanted"); }
  void DisketteCounted(const std::string& disk_id) override { log.push_back("counted " + disk_id); }

  std::vector<std::string> log;

 private:
  const testing::ProgramRig& rig_;
  bool in_flight_ = false;
};

class RecorderJoinTest : public testing::ProgramTest {
 protected:
  // Indexes with `log` as the recorder, and as the changer too when `fed`.
  testing::RunOutcome Index(JoinLog& log, bool fed) {
    Runtime joined({screen, keys, printer, drive, clock, dos, fed ? &log : nullptr, &log});
    Program indexing(joined);
    return ProgramRig::Run([&] { RunIndexing(indexing); });
  }
};

TEST_F(RecorderJoinTest, TheDisketteBeforeIsSettledBeforeTheNextPromptOrItsCount) {
  struct Case {
    bool fed;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {false, {"listed DSK100- 1", "settled", "listed DSK100- 2", "settled"}},
      {true,
       {"wanted", "listed DSK100- 1", "settled", "counted DSK100- 1", "wanted", "listed DSK100- 2",
        "settled", "counted DSK100- 2"}},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(work.PathOf("FILTYPS.DAT"));
    PutOnDiskette("README.TXT", 10);
    keys.Type("n");       // no labels
    keys.Type(" \r");     // the diskette is in; its file in category 0
    keys.Type("y\r");     // another diskette
    keys.Type(" \rn\r");  // the same again, and no other
    JoinLog log(*this);
    EXPECT_TRUE(Index(log, c.fed).returned) << Screen();
    EXPECT_EQ(log.log, c.log) << (c.fed ? "fed" : "not fed");
  }
}

// The program ends during the questions of a diskette (here the keys run out): the
// diskette is settled on the way out.
TEST_F(RecorderJoinTest, ARunEndedDuringTheQuestionsSettlesItsDiskette) {
  PutOnDiskette("README.TXT", 10);
  keys.Type("n ");
  JoinLog log(*this);
  EXPECT_EQ(Index(log, false).ended, EndReason::kScriptEnded);
  EXPECT_EQ(log.log, (std::vector<std::string>{"listed DSK100- 1", "settled"}));
}

}  // namespace
}  // namespace dz
