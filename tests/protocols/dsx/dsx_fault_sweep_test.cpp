// A short download and the pilot data write broken at every byte the
// recorder sends (the line hung up, or the byte corrupted), and both
// operations aborted at every step they report: each run ends in good time,
// delivers nothing but the whole flight, writes all or nothing, and leaves
// the recorder ready for the next transfer.
#include <gtest/gtest.h>

#include <array>
#include <set>

#include "../fault_sweep.h"
#include "dsx_rig.h"

namespace skylode::dsx {
namespace {

using namespace testing;

sim::DsxSimConfig Tiny() {
  sim::DsxSimConfig c;
  c.flights = {LineFlight(At(2026, 8, 2, 12, 0), 3)};
  return c;
}

size_t DownloadBytes(const sim::DsxSimConfig& c) {
  sim::DsxInstrument replies(c);
  return sim::DsxInstrument::Prompt().size() + replies.ListReply().size() + replies.FlightReply(1).size();
}

TEST(DsxFaultSweep, HangUpAtEveryByte) {
  const sim::DsxSimConfig config = Tiny();
  const size_t total = DownloadBytes(config);
  // The worker stops at the end line's CR: its LF and the prompt after it
  // are not needed.
  const size_t needed = total - 2;
  const std::set<std::string> expected = {"E102 COM port read error", "E503 COM port read error",
                                          "E203 COM port read error", "No valid response from GPS"};
  std::mutex mutex;
  std::set<std::string> seen;
  ForEachInParallel(total + 1, [&](size_t offset) {
    Screen screen;
    sim::InstrumentOptions options;
    if (offset < total) options.faults.hangUpAt = offset;
    const auto start = std::chrono::steady_clock::now();
    const DsxRun run = RunDsx(config, {}, FirstListedFlight(screen), options);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << offset;
    const auto messages = screen.Messages();
    if (offset >= needed) {
      ASSERT_TRUE(run.result.succeeded()) << offset;
      EXPECT_EQ(std::get<TrackLogPayload>(run.result.payload).log.points.size(), 3u);
      return;
    }
    EXPECT_EQ(run.result.outcome, TransferOutcome::kFailure) << offset;
    EXPECT_TRUE(std::holds_alternative<std::monostate>(run.result.payload)) << offset;
    // A list cut before its first entry ends quietly with no flights.
    if (messages.empty()) {
      EXPECT_TRUE(screen.SawStatus("0 tracks in track list found")) << offset;
      return;
    }
    ASSERT_EQ(messages.size(), 1u) << offset;
    EXPECT_TRUE(expected.count(messages[0].text)) << offset << ": " << messages[0].text;
    std::lock_guard l(mutex);
    seen.insert(messages[0].text);
  });
  EXPECT_TRUE(seen.count("E203 COM port read error"));
}

TEST(DsxFaultSweep, CorruptionAtEveryByte) {
  const sim::DsxSimConfig config = Tiny();
  const size_t total = DownloadBytes(config);
  ForEachInParallel(total, [&](size_t offset) {
    Screen screen;
    sim::InstrumentOptions options;
    options.faults.corruptAt = offset;
    const auto start = std::chrono::steady_clock::now();
    const DsxRun run = RunDsx(config, {}, FirstListedFlight(screen), options);
    // A broken end line leaves the worker waiting for the recorder's silence.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << offset;
    if (run.result.succeeded()) {
      const auto& t = std::get<TrackLogPayload>(run.result.payload);
      EXPECT_GE(t.log.points.size(), 1u) << offset;
      EXPECT_LE(t.log.points.size(), 3u) << offset;
      EXPECT_EQ(t.raw.text.find("ZZZZ"), std::string::npos) << offset;
      return;
    }
    EXPECT_TRUE(std::holds_alternative<std::monostate>(run.result.payload)) << offset;
    // A list broken before its first entry ends quietly with no flights.
    EXPECT_LE(screen.Messages().size(), 1u) << offset;
  });
}

TEST(DsxFaultSweep, AbortAtEveryStepAndTheNextTransferWorks) {
  DsxRequest write;
  write.access = AccessType::kWriteSettings;
  write.answers = {"Anna", "18", "", "", "", "+41"};
  for (const DsxRequest& request : {DsxRequest{}, write}) {
    Screen clean;
    ASSERT_TRUE(RunDsx(Tiny(), request, FirstListedFlight(clean)).result.succeeded());
    const size_t steps = clean.Statuses().size();
    ASSERT_GE(steps, 3u);
    // Step k aborts as its status line shows; k == steps in the Track List dialog.
    ForEachInParallel(steps + 1, [&](size_t k) {
      Screen screen;
      auto abort = std::make_shared<AbortSignal>();
      TransferCallbacks cb = AbortAtStatus(screen, k, abort);
      cb.chooseTracks = [k, steps, abort](std::string_view, const std::vector<skylode::TrackListEntry>& entries,
                                          const CancelToken&) {
        if (k == steps) abort->Request();
        return std::optional<std::vector<int32_t>>(std::vector<int32_t>{entries.at(0).flightNumber});
      };
      std::string error;
      auto instrument = sim::StartVirtualDsx(Tiny(), {}, error);
      ASSERT_TRUE(instrument) << error;
      const auto start = std::chrono::steady_clock::now();
      const TransferResult aborted = RunDsxOn(*instrument, request, cb, abort);
      EXPECT_LT(std::chrono::steady_clock::now() - start, 6s) << k;
      // The same recorder, still on: the pilot tries a download again.
      Screen next;
      const TransferResult again = RunDsxOn(*instrument, {}, FirstListedFlight(next));
      EXPECT_TRUE(again.succeeded()) << static_cast<int>(request.access) << " at " << k << ": "
                                     << (next.Messages().empty() ? "" : next.Messages()[0].text);
      if (request.access == AccessType::kWriteSettings && k >= steps - 1) return;  // "Data sent" is the end
      EXPECT_EQ(aborted.outcome, TransferOutcome::kCancelled) << static_cast<int>(request.access) << " at " << k;
      EXPECT_TRUE(std::holds_alternative<std::monostate>(aborted.payload)) << k;
      EXPECT_TRUE(screen.Messages().empty()) << k;
    });
  }
}

// The pilot data written while the recorder's answers break: the recorder
// ends up with every change or with none, and the person sees one message.
TEST(DsxFaultSweep, PilotDataWriteBrokenAtEveryByte) {
  const sim::DsxSimConfig config = Tiny();
  DsxRequest write;
  write.access = AccessType::kWriteSettings;
  write.answers = {"Anna", "18", "", "", "", "+41"};
  std::array<std::string, 5> changed = config.pilot;
  changed[0] = "Anna";
  changed[1] = "18";
  size_t total = sim::DsxInstrument::Prompt().size();
  {
    sim::DsxInstrument replies(config);
    for (int field = 1; field <= 5; ++field) total += replies.FieldReply(field).size();
  }
  for (bool hangUp : {true, false}) {
    SCOPED_TRACE(hangUp ? "hung up" : "corrupted");
    // The worker stops at the last answer's CR: a line lost before its LF
    // is lost while the worker writes, which the write reports.
    const auto faults = sweep::SweepOffsets(hangUp ? total - 1 : total, [&](size_t at) -> std::string {
      Screen screen;
      sim::InstrumentOptions options;
      (hangUp ? options.faults.hangUpAt : options.faults.corruptAt) = at;
      const auto start = std::chrono::steady_clock::now();
      const DsxRun run = RunDsx(config, write, screen.Callbacks(), options);
      if (std::chrono::steady_clock::now() - start > 10s) return "took too long";
      const auto messages = screen.Messages();
      if (run.result.succeeded()) {
        if (hangUp) return "a success";
        if (!messages.empty()) return "a success with " + messages[0].text;
        if (run.log->Pilot() != changed) return "the recorder holds other data";
        const auto written = run.log->Written();
        return !written.empty() && written.back() == "C1+41" ? "" : "the telephone number was not written";
      }
      if (run.result.outcome != TransferOutcome::kFailure) return "not a failure";
      if (messages.size() != 1) return std::to_string(messages.size()) + " messages";
      if (!run.log->Written().empty()) return "a failure after writing";
      return run.log->Pilot() == config.pilot ? "" : "the recorder's data changed";
    });
    EXPECT_TRUE(faults.empty()) << sweep::FirstFaults(faults);
  }
}

}  // namespace
}  // namespace skylode::dsx
