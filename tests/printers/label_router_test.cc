/*
 * Checks that the label router passes bytes to the printer of the current job, while Flush and
 * HandOver reach both printers. Two recording ports stand in for the printers and keep what each
 * received.
 */
#include "printers/label_router.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/printers/printout_fixture.h"

namespace dz {
namespace {

using testing::RecordingPort;

// A recorder that can fail its hand-over.
class HandingPort : public RecordingPort {
 public:
  int HandOver() override {
    // Counted before the status is returned, so failed calls count as well.
    ++handovers;
    return handover_status;
  }
  int handover_status = 0;
  int handovers = 0;
};

TEST(LabelRouter, SendsEachJobToItsPrinterAndCheckpointsReachBoth) {
  // The router owns both ports; these raw pointers are for looking inside and are valid only as
  // long as it lives.
  auto* main = new HandingPort;
  auto* labels = new HandingPort;
  LabelRouter router{std::unique_ptr<PrinterPort>(main), std::unique_ptr<PrinterPort>(labels)};
  const auto send = [&](std::string_view text) {
    for (const char c : text) ASSERT_EQ(router.Send(static_cast<unsigned char>(c)), 0);
  };
  // No job has been started yet, and the bytes go to the main printer.
  send("before");
  EXPECT_EQ(router.StartJob(PrintJob::kLabels), 0);
  EXPECT_EQ(router.StartJob(PrintJob::kLabel), 0);
  send("label");
  EXPECT_EQ(router.StartJob(PrintJob::kReport), 0);
  // Starts at a value other than success, so the 0 below must come from SendBytes.
  int status = -1;
  EXPECT_EQ(router.SendBytes("report", status), 6u);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(main->bytes, "beforereport");
  EXPECT_EQ(labels->bytes, "label");

  router.Flush();
  EXPECT_EQ(main->flushes, 1);
  EXPECT_EQ(labels->flushes, 1);
  // Only the label printer fails, yet both must have been asked once.
  labels->handover_status = 27;
  EXPECT_EQ(router.HandOver(), 27) << "a failed hand-over of either printer is the status";
  EXPECT_EQ(main->handovers, 1);
  EXPECT_EQ(labels->handovers, 1);
  EXPECT_EQ(router.Describe(), "recorder");
}

}  // namespace
}  // namespace dz
