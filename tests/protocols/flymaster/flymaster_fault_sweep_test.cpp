// A short flight broken at every byte the instrument sends (the line hangs
// up, or the byte arrives damaged), and aborted at every step the worker
// reports: each run ends in good time, with its one message, and never
// delivers a flight other than the one recorded.
#include <gtest/gtest.h>

#include <set>

#include "../fault_sweep.h"
#include "flymaster_rig.h"
#include "protocols/flymaster/set_data.h"
#include "protocols/flymaster/track_download.h"
#include "protocols/flymaster/waypoint_upload.h"

namespace skylode::flymaster {
namespace {

using namespace testing;
using sim::FlymasterSimConfig;
using sim::InstrumentOptions;

FlymasterSimConfig ShortFlight() {
  FlymasterSimConfig c;
  c.flights = {LineFlight(838985400, 9)};
  c.recordsPerBlock = 4;  // two position blocks
  return c;
}

size_t BytesOfAWholeRun(const FlymasterSimConfig& config) {
  sim::FlymasterInstrument replies(config);
  size_t total = replies.ProductReply().size() + replies.TrackListReply().size();
  for (const auto& block : sim::FlymasterFlightBlocks(config.flights[0], config.settings, config.recordsPerBlock))
    total += block.size();
  return total;
}

std::vector<TrackPoint> CleanPoints(const FlymasterSimConfig& config) {
  Screen screen;
  const TransferResult r = RunDirect(config, {}, screen.Callbacks(), {}, FlymasterReadTrackLog);
  EXPECT_TRUE(r.succeeded());
  return r.succeeded() ? std::get<TrackLogPayload>(r.payload).log.points : std::vector<TrackPoint>{};
}

TEST(FlymasterFaultSweep, HangUpAtEveryByte) {
  const FlymasterSimConfig config = ShortFlight();
  const size_t total = BytesOfAWholeRun(config);
  const std::vector<TrackPoint> clean = CleanPoints(config);
  ASSERT_EQ(clean.size(), 9u);
  const std::set<std::string> expected = {"COM port read error", "E503 COM port read error",
                                          "E204 COM port read error", "E202 COM port write error",
                                          "E500 COM port write error", "COM port write error"};
  std::mutex mutex;
  std::set<std::string> seen;
  ForEachInParallel(total + 1, [&](size_t offset) {
    Screen screen;
    InstrumentOptions options;
    if (offset < total) options.faults.hangUpAt = offset;
    const auto start = std::chrono::steady_clock::now();
    const TransferResult r = RunDirect(config, options, screen.Callbacks(), {}, FlymasterReadTrackLog);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << offset;
    if (offset == total) {
      ASSERT_TRUE(r.succeeded());
      EXPECT_EQ(std::get<TrackLogPayload>(r.payload).log.points, clean);
      return;
    }
    EXPECT_EQ(r.outcome, TransferOutcome::kFailure) << offset;
    EXPECT_TRUE(std::holds_alternative<std::monostate>(r.payload)) << offset;
    const auto messages = screen.Messages();
    ASSERT_EQ(messages.size(), 1u) << offset;
    EXPECT_TRUE(expected.count(messages[0].text)) << offset << ": " << messages[0].text;
    std::lock_guard l(mutex);
    seen.insert(messages[0].text);
  });
  // The line died in each of the three exchanges.
  EXPECT_TRUE(seen.count("COM port read error"));
  EXPECT_TRUE(seen.count("E503 COM port read error"));
  EXPECT_TRUE(seen.count("E204 COM port read error"));
}

TEST(FlymasterFaultSweep, DamagedByteAtEveryOffset) {
  const FlymasterSimConfig config = ShortFlight();
  const size_t total = BytesOfAWholeRun(config);
  const std::vector<TrackPoint> clean = CleanPoints(config);
  for (const uint8_t mask : {uint8_t{0x01}, uint8_t{0x40}}) {
    std::atomic<size_t> resent{0};
    ForEachInParallel(total, [&](size_t offset) {
      Screen screen;
      InstrumentOptions options;
      options.faults.corruptAt = offset;
      options.faults.corruptMask = mask;
      const auto start = std::chrono::steady_clock::now();
      const TransferResult r = RunDirect(config, options, screen.Callbacks(), {}, FlymasterReadTrackLog);
      EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << offset;
      if (screen.CountStatus("E205 Bad checksum in data block") > 0) ++resent;
      if (r.succeeded()) {
        // Whatever got through is the flight as recorded, whole.
        EXPECT_EQ(std::get<TrackLogPayload>(r.payload).log.points, clean) << offset << " mask " << int{mask};
        EXPECT_TRUE(screen.Messages().empty()) << offset;
        return;
      }
      EXPECT_TRUE(std::holds_alternative<std::monostate>(r.payload)) << offset;
      // A failure says why, once; an unreadable list may end without a word.
      EXPECT_LE(screen.Messages().size(), 1u) << offset;
    });
    // Damage inside the blocks is mended by a resend.
    EXPECT_GT(resent.load(), 20u);
  }
}

// An abort at any step leaves the instrument fit for the next transfer on
// the same line, which brings the flight whole.
TEST(FlymasterFaultSweep, AbortAtEveryStepAndTheNextTransferWorks) {
  Screen clean;
  ASSERT_TRUE(RunDirect(ShortFlight(), {}, clean.Callbacks(), {}, FlymasterReadTrackLog).succeeded());
  const std::vector<TrackPoint> cleanPoints = CleanPoints(ShortFlight());
  const size_t steps = clean.Statuses().size();
  ASSERT_GE(steps, 4u);
  // Step k aborts as its status line shows; k == steps in the Track List dialog.
  ForEachInParallel(steps + 1, [&](size_t k) {
    Screen screen;
    auto abort = std::make_shared<AbortSignal>();
    TransferCallbacks cb = screen.Callbacks();
    auto shown = std::make_shared<size_t>(0);
    cb.onStatus = [k, abort, shown, status = cb.onStatus](std::string_view t) {
      status(t);
      if ((*shown)++ == k) abort->Request();
    };
    cb.chooseTracks = [k, steps, abort](std::string_view, const std::vector<TrackListEntry>&, const CancelToken&) {
      if (k == steps) abort->Request();
      return std::optional<std::vector<int32_t>>(std::vector<int32_t>{0});
    };
    std::string error;
    auto instrument = sim::StartVirtualFlymaster(ShortFlight(), {}, error);
    ASSERT_TRUE(instrument) << error;
    Direct how;
    how.abort = abort;
    const auto start = std::chrono::steady_clock::now();
    const TransferResult r = RunOn(*instrument, cb, how, FlymasterReadTrackLog);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 6s) << k;
    EXPECT_EQ(r.outcome, TransferOutcome::kCancelled) << k;
    EXPECT_TRUE(std::holds_alternative<std::monostate>(r.payload)) << k;
    EXPECT_TRUE(screen.Messages().empty()) << k;
    Screen next;
    const TransferResult again = RunOn(*instrument, next.Callbacks(), {}, FlymasterReadTrackLog);
    ASSERT_TRUE(again.succeeded()) << k << ": " << (next.Messages().empty() ? "" : next.Messages()[0].text);
    EXPECT_EQ(std::get<TrackLogPayload>(again.payload).log.points, cleanPoints) << k;
  });
}

// Waypoints "WP0", "WP1", ... named "Point 0", "Point 1", ...
WaypointList Numbered(int count) {
  WaypointList list;
  for (int i = 0; i < count; ++i) {
    Waypoint w;
    w.id = "WP" + std::to_string(i);
    w.name = "Point " + std::to_string(i);
    list.items.push_back(w);
  }
  return list;
}

// The uploads stop at every step too: nothing more goes to the instrument
// after the abort, and no message is shown.
TEST(FlymasterFaultSweep, UploadsAbortAtEveryStep) {
  const WaypointList waypoints = Numbered(4);
  struct Upload {
    AccessType access;
    int32_t parameter;
    TransferInput input;
    TransferResult (*worker)(TransferContext&, const FlymasterTiming&);
  };
  const std::vector<Upload> uploads = {
      {AccessType::kSendWaypoints, 1, waypoints, FlymasterSendWaypoints},
      {AccessType::kWriteSettings, 0, FormAnswers{{"Anna", "17", "Ozone", "Zeno"}}, FlymasterSetData},
  };
  for (const Upload& u : uploads) {
    auto direct = [&](std::shared_ptr<AbortSignal> abort) {
      Direct how;
      how.access = u.access;
      how.parameter = u.parameter;
      how.input = u.input;
      how.abort = std::move(abort);
      return how;
    };
    Screen clean;
    ASSERT_TRUE(RunDirect(ShortFlight(), {}, clean.Callbacks(), direct(nullptr), u.worker).succeeded());
    const size_t steps = clean.Statuses().size();
    ASSERT_GE(steps, 2u);
    ForEachInParallel(steps - 1, [&](size_t k) {
      Screen screen;
      auto abort = std::make_shared<AbortSignal>();
      TransferCallbacks cb = screen.Callbacks();
      auto shown = std::make_shared<size_t>(0);
      cb.onStatus = [k, abort, shown, status = cb.onStatus](std::string_view t) {
        status(t);
        if ((*shown)++ == k) abort->Request();
      };
      auto log = std::make_shared<sim::FlymasterSimLog>();
      const TransferResult r = RunDirect(ShortFlight(), {}, cb, direct(abort), u.worker, log);
      EXPECT_EQ(r.outcome, TransferOutcome::kCancelled) << k;
      EXPECT_TRUE(screen.Messages().empty()) << k;
      // Nothing went out after the abort: each waypoint sent was reported
      // as sent, and the data never left.
      size_t sent = 0, reported = 0;
      for (const std::string& sentence : log->Sentences()) sent += sentence != "PBRSNP," ? 1 : 0;
      for (const std::string& status : screen.Statuses()) reported += status.starts_with("Waypoint ") ? 1 : 0;
      EXPECT_EQ(sent, reported) << k;
    });
  }
}

// The product reply and each waypoint's acknowledgement, broken at every
// byte: the upload says what went wrong, once, or every waypoint is in.
TEST(FlymasterFaultSweep, WaypointUploadBrokenAtEveryByte) {
  const WaypointList waypoints = Numbered(3);
  auto direct = [&] {
    Direct how;
    how.access = AccessType::kSendWaypoints;
    how.parameter = 1;
    how.input = waypoints;
    return how;
  };
  auto cleanLog = std::make_shared<sim::FlymasterSimLog>();
  Screen clean;
  ASSERT_TRUE(RunDirect(ShortFlight(), {}, clean.Callbacks(), direct(), FlymasterSendWaypoints, cleanLog).succeeded());
  const auto names = cleanLog->Read(&sim::FlymasterSimLog::waypointNames);
  ASSERT_EQ(names.size(), 3u);
  const size_t total = cleanLog->Read(&sim::FlymasterSimLog::bytesQueued);
  for (bool hangUp : {true, false}) {
    SCOPED_TRACE(hangUp ? "hang-up" : "corruption");
    const auto faults = sweep::SweepOffsets(total, [&](size_t at) -> std::string {
      Screen screen;
      InstrumentOptions options;
      (hangUp ? options.faults.hangUpAt : options.faults.corruptAt) = at;
      auto log = std::make_shared<sim::FlymasterSimLog>();
      const TransferResult r = RunDirect(ShortFlight(), options, screen.Callbacks(), direct(), FlymasterSendWaypoints, log);
      const auto messages = screen.Messages();
      if (r.succeeded()) {
        if (hangUp) return "succeeded after a hang-up";
        if (!messages.empty()) return "succeeded with a message";
        return log->Read(&sim::FlymasterSimLog::waypointNames) == names ? "" : "other waypoints stored";
      }
      return messages.size() == 1 ? "" : "messages: " + std::to_string(messages.size());
    });
    EXPECT_TRUE(faults.empty()) << sweep::FirstFaults(faults);
  }
}

// What the instrument keeps, in a form two runs can compare.
std::string Kept(const sim::FlymasterSimSettings& k) {
  return k.pilotName + "|" + k.competitionNumber + "|" + k.gliderBrand + "|" + k.gliderModel + "|" + k.competitionId +
         "|" + k.civlId + "|" + k.idsPilotName + "|" + std::to_string(k.altitudeAlarm);
}

// Each of the three data forms, with the instrument's product reply broken
// at every byte (hung up before, or garbled) and with the line dying once
// the reply is out: one message and nothing kept, or the data kept as a
// clean run keeps them, never a success with nothing written. Aborts at
// every step leave nothing written and no message.
TEST(FlymasterFaultSweep, SetDataBrokenOrAbortedAnywhere) {
  struct Form {
    const char* what;
    DataMode mode;
    std::vector<std::string> answers;
    const char* product;
  };
  const Form forms[] = {
      {"pilot data", DataMode::kPilotData, {"Anna", "17", "Ozone", "Zeno"}, "GpsSD"},
      {"altitude alarm", DataMode::kAltitudeAlarm, {"2500"}, "GpsSD"},
      {"competition IDs", DataMode::kIds, {"Anna", "FRA17", "12345"}, "B1NAV"},
  };
  for (const Form& form : forms) {
    SCOPED_TRACE(form.what);
    FlymasterSimConfig config;
    config.product = form.product;
    auto direct = [&](std::shared_ptr<AbortSignal> abort = nullptr) {
      Direct how;
      how.access = AccessType::kWriteSettings;
      how.parameter = static_cast<int32_t>(form.mode);
      how.input = FormAnswers{form.answers};
      how.abort = std::move(abort);
      // Time for a hang-up to land before the data go out.
      how.timing.afterProductData = 250ms;
      return how;
    };
    const std::string nothing = Kept(config.settings);
    auto cleanLog = std::make_shared<sim::FlymasterSimLog>();
    Screen clean;
    ASSERT_TRUE(RunDirect(config, {}, clean.Callbacks(), direct(), FlymasterSetData, cleanLog).succeeded());
    const std::string want = Kept(cleanLog->Read(&sim::FlymasterSimLog::settings));
    ASSERT_NE(want, nothing);
    const size_t total = cleanLog->Read(&sim::FlymasterSimLog::bytesQueued);

    enum class Fault { kHangUp, kGarble, kHangUpAfterReply };
    for (const Fault fault : {Fault::kHangUp, Fault::kGarble, Fault::kHangUpAfterReply}) {
      const auto faults = sweep::SweepOffsets(fault == Fault::kHangUpAfterReply ? 1 : total, [&](size_t at) -> std::string {
        FlymasterSimConfig broken = config;
        InstrumentOptions options;
        if (fault == Fault::kHangUp) options.faults.hangUpAt = at;
        if (fault == Fault::kGarble) options.faults.corruptAt = at;
        broken.hangUpAfterProductData = fault == Fault::kHangUpAfterReply;
        Screen screen;
        auto log = std::make_shared<sim::FlymasterSimLog>();
        const auto start = std::chrono::steady_clock::now();
        const TransferResult r = RunDirect(broken, options, screen.Callbacks(), direct(), FlymasterSetData, log);
        if (std::chrono::steady_clock::now() - start > 10s) return "slow";
        const auto messages = screen.Messages();
        const std::string kept = Kept(log->Read(&sim::FlymasterSimLog::settings));
        if (r.succeeded()) {
          if (fault == Fault::kHangUp) return "succeeded after a hang-up";
          if (!messages.empty()) return "succeeded with a message: " + messages[0].text;
          return kept == want ? "" : "succeeded, kept " + kept;
        }
        if (r.outcome != TransferOutcome::kFailure) return "neither success nor failure";
        if (messages.size() != 1) return "messages: " + std::to_string(messages.size());
        return kept == nothing ? "" : "failed, yet kept " + kept;
      });
      EXPECT_TRUE(faults.empty()) << static_cast<int>(fault) << ": " << sweep::FirstFaults(faults);
    }

    const size_t steps = clean.Statuses().size();
    ASSERT_GE(steps, 2u);
    // The last status is the outcome: an abort after it has nothing to stop.
    ForEachInParallel(steps - 1, [&](size_t k) {
      Screen screen;
      auto abort = std::make_shared<AbortSignal>();
      auto log = std::make_shared<sim::FlymasterSimLog>();
      const TransferResult r = RunDirect(config, {}, sweep::AbortAtStep(screen.Callbacks(), k, abort), direct(abort),
                                         FlymasterSetData, log);
      EXPECT_EQ(r.outcome, TransferOutcome::kCancelled) << k;
      EXPECT_TRUE(screen.Messages().empty()) << k;
      EXPECT_EQ(Kept(log->Read(&sim::FlymasterSimLog::settings)), nothing) << k;
    });
  }
}

}  // namespace
}  // namespace skylode::flymaster
