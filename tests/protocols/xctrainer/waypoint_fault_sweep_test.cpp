// The waypoint transfers broken at every byte: the instrument's list hung up
// or damaged anywhere, the unit switched off anywhere in an upload, and both
// aborted at every step. Each run ends in one message (or the abort), in
// good time, and never passes off a list it did not receive or deliver
// whole as a success.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "../fault_sweep.h"
#include "protocols/xctrainer/link.h"
#include "protocols/xctrainer/waypoints.h"
#include "xctrainer_rig.h"

namespace skylode::xctrainer {
namespace {

using namespace testing;
using sim::XcSimWaypoint;
using sweep::AbortAtStep;
using sweep::FirstFaults;
using sweep::SweepOffsets;

// Its record holds 0x11 and 0x13 in the latitude and the height.
const XcSimWaypoint kFlowBytes{"XON-OFF", 0x041311, 0x001113, 0x1113};

sim::XcTrainerSimConfig Sending(bool topNavigator) {
  sim::XcTrainerSimConfig c;
  c.topNavigator = topNavigator;
  c.sends = sim::PilotSends::kWaypoints;
  c.startDelay = 0ms;
  c.waypoints = {sim::DemoXcWaypoints()[0], kFlowBytes};
  return c;
}

std::string SentBytes(const sim::XcTrainerSimConfig& c) {
  std::string all;
  for (const XcSimWaypoint& w : c.waypoints)
    all += c.topNavigator ? sim::TopNavWaypointLine(w) : sim::XcTrainerWaypointRecord(w);
  return c.topNavigator ? all + "@EOF\r\n" : all;
}

// The list's closing silence is cut short (only runs that end well wait
// it out), but not below what a loaded machine may take to send the first
// record. The pause after each upload record is the unit's own: it is
// also the time a unit switched off has to let the line go.
WaypointTiming SweepTiming() {
  WaypointTiming t;
  t.silence = 2500ms;
  return t;
}

struct Outcome {
  TransferResult result;
  std::vector<Shown> messages;
  std::vector<std::string> statuses;
  std::vector<XcSimWaypoint> stored;  // what the unit holds after an upload
  std::chrono::steady_clock::duration took{};
};

using Hook = std::function<TransferCallbacks(Screen&, const std::shared_ptr<AbortSignal>&)>;

TransferResult RunWorker(TransferContext& ctx) {
  if (ctx.access() == AccessType::kSendWaypoints) return WaypointRecordUpload(ctx, SweepTiming());
  return ctx.protocol() == ProtocolType::kTopNavigatorTncm ? TopNavReadWaypoints(ctx)
                                                           : XcTrainerReadWaypoints(ctx, SweepTiming());
}

ProtocolType ProtocolOf(const sim::XcTrainerSimConfig& c) {
  return c.topNavigator ? ProtocolType::kTopNavigatorTncm : ProtocolType::kXcTrainer;
}

// One run on a fresh instrument. The Top Navigator's list has no time-out:
// a run still going after a few seconds is aborted and shows as such.
Outcome RunOn(sim::VirtualInstrument& instrument, const sim::XcTrainerSimConfig& config, AccessType access,
              const Hook& hook = nullptr, TransferInput input = {}) {
  Screen screen;
  auto abort = std::make_shared<AbortSignal>();
  auto ctx = ContextOn(instrument, access, ProtocolOf(config), kWaypointBaud, false,
                       hook ? hook(screen, abort) : screen.Callbacks(), abort, std::move(input));
  if (!ctx) return {};
  std::atomic<bool> done{false};
  std::thread watchdog([&] {
    const auto end = std::chrono::steady_clock::now() + 8s;
    while (!done && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
    if (!done) abort->Request();
  });
  const auto start = std::chrono::steady_clock::now();
  Outcome out{RunWorker(*ctx), {}, {}, {}, {}};
  out.took = std::chrono::steady_clock::now() - start;
  done = true;
  watchdog.join();
  // A real line's close waits for what is still going out; the next opening
  // would purge it from a virtual one.
  for (size_t seen = SIZE_MAX; seen != instrument.BytesReceived();) {
    seen = instrument.BytesReceived();
    std::this_thread::sleep_for(30ms);
  }
  ctx->ClosePort();
  out.messages = screen.Messages();
  out.statuses = screen.Statuses();
  return out;
}

Outcome RunFresh(const sim::XcTrainerSimConfig& config, const sim::InstrumentOptions& options, AccessType access,
            const Hook& hook = nullptr, TransferInput input = {}) {
  auto log = std::make_shared<sim::XcTrainerSimLog>();
  std::string error;
  auto instrument = sim::StartVirtualXcTrainer(config, options, error, log);
  if (!instrument) {
    ADD_FAILURE() << error;
    return {};
  }
  Outcome out = RunOn(*instrument, config, access, hook, std::move(input));
  // Whatever was written before the line closed still reaches the unit.
  instrument->Stop();
  out.stored = log->Stored();
  return out;
}

std::string Describe(const Outcome& r) {
  if (r.messages.empty()) return "outcome " + std::to_string(static_cast<int>(r.result.outcome)) + ", no message";
  return r.messages[0].caption + ": " + r.messages[0].text;
}

// "" when a failed download reported one message and delivered nothing.
std::string FailedOnce(const Outcome& r, std::string_view text) {
  if (r.result.outcome != TransferOutcome::kFailure) return "not a failure: " + Describe(r);
  if (!std::holds_alternative<std::monostate>(r.result.payload)) return "a failure with a payload";
  if (r.messages.size() != 1) return std::to_string(r.messages.size()) + " messages";
  if (r.messages[0].caption != "Read GPS waypoints") return "caption " + r.messages[0].caption;
  if (!text.empty() && r.messages[0].text != text) return r.messages[0].text;
  if (r.took > 5s) return "took too long";
  return "";
}

std::vector<Waypoint> CleanList(const sim::XcTrainerSimConfig& config) {
  const Outcome clean = RunFresh(config, {}, AccessType::kReadWaypoints);
  const auto* list = std::get_if<WaypointList>(&clean.result.payload);
  EXPECT_TRUE(clean.result.succeeded() && list != nullptr) << Describe(clean);
  return list ? list->items : std::vector<Waypoint>{};
}

// Waypoints carry the time the download started: compare the rest.
bool SameWaypoints(std::vector<Waypoint> a, std::vector<Waypoint> b) {
  for (auto* list : {&a, &b})
    for (Waypoint& w : *list) w.time = 0;
  return a == b;
}

TEST(XcWaypointFaultSweep, DownloadHungUpAtEveryByteIsAReadError) {
  for (bool topNavigator : {false, true}) {
    SCOPED_TRACE(topNavigator ? "Top Navigator" : "XC Trainer");
    const sim::XcTrainerSimConfig config = Sending(topNavigator);
    const auto faults = SweepOffsets(SentBytes(config).size(), [&](size_t at) {
      sim::InstrumentOptions options;
      options.faults.hangUpAt = at;
      return FailedOnce(RunFresh(config, options, AccessType::kReadWaypoints), "E301 COM port read error");
    });
    EXPECT_TRUE(faults.empty()) << FirstFaults(faults);
  }
}

TEST(XcWaypointFaultSweep, DownloadDamagedAnywhereFailsOnceOrChangesNothing) {
  // The Top Navigator's lines carry no check: only the XC Trainer's records
  // can tell a damaged byte.
  const sim::XcTrainerSimConfig config = Sending(false);
  const std::vector<Waypoint> clean = CleanList(config);
  ASSERT_EQ(clean.size(), 2u);
  std::atomic<int> unharmed{0};
  const auto faults = SweepOffsets(SentBytes(config).size(), [&](size_t at) -> std::string {
    sim::InstrumentOptions options;
    options.faults.corruptAt = at;
    const Outcome r = RunFresh(config, options, AccessType::kReadWaypoints);
    if (const auto* list = std::get_if<WaypointList>(&r.result.payload)) {
      ++unharmed;
      if (!r.result.succeeded() || !SameWaypoints(list->items, clean)) return "a changed list passed";
      return r.messages.empty() ? "" : "a success with a message";
    }
    const std::string fault = FailedOnce(r, "");
    if (!fault.empty()) return fault;
    return r.messages[0].text.starts_with("E302 Format error ") ? "" : r.messages[0].text;
  });
  EXPECT_TRUE(faults.empty()) << FirstFaults(faults);
  // Only the CR and LF after each record are never looked at.
  EXPECT_LE(unharmed.load(), 4);
}

TEST(XcWaypointFaultSweep, DownloadAbortedAtEveryStepDeliversNothing) {
  for (bool topNavigator : {false, true}) {
    SCOPED_TRACE(topNavigator ? "Top Navigator" : "XC Trainer");
    const sim::XcTrainerSimConfig config = Sending(topNavigator);
    const Outcome clean = RunFresh(config, {}, AccessType::kReadWaypoints);
    ASSERT_TRUE(clean.result.succeeded()) << Describe(clean);
    // The last status is the count after the list ended: nothing left to abort.
    ASSERT_GE(clean.statuses.size(), 3u);
    const auto faults = SweepOffsets(clean.statuses.size() - 1, [&](size_t k) -> std::string {
      const Outcome r = RunFresh(config, {}, AccessType::kReadWaypoints,
                            [k](Screen& screen, const std::shared_ptr<AbortSignal>& abort) {
                              return AbortAtStep(screen.Callbacks(), k, abort);
                            });
      if (r.result.outcome != TransferOutcome::kCancelled) return "not cancelled: " + Describe(r);
      if (!std::holds_alternative<std::monostate>(r.result.payload)) return "a payload";
      if (!r.messages.empty()) return "a message: " + Describe(r);
      return r.took > 5s ? "took too long" : "";
    });
    EXPECT_TRUE(faults.empty()) << FirstFaults(faults);
  }
}

// Two waypoints to upload; the second one's record holds 0x11 and 0x13.
WaypointList UploadList() {
  WaypointList list;
  const Waypoint a = Forclaz();
  Waypoint b;
  b.id = "FLOW";
  b.height = 0x1113;
  b.latitude = -a.latitude;
  b.longitude = 0x001113 * 1988;
  list.items = {a, b};
  return list;
}

// What the unit should hold of the first `count` waypoints.
std::vector<XcSimWaypoint> Holding(const WaypointList& list, size_t count) {
  std::vector<XcSimWaypoint> held;
  for (size_t i = 0; i < count; ++i) {
    const std::string record = BuildUploadRecord(list.items[i]);
    held.push_back(sim::ParseUploadRecord(record).value());
  }
  return held;
}

sim::XcTrainerSimConfig Receiving(bool topNavigator) {
  sim::XcTrainerSimConfig c;
  c.topNavigator = topNavigator;
  c.sends = sim::PilotSends::kReceiveWaypoints;
  return c;
}

TEST(XcWaypointFaultSweep, UploadToAUnitSwitchedOffAnywhereIsReported) {
  const WaypointList list = UploadList();
  const sim::XcTrainerSimConfig config = Receiving(false);
  {
    const Outcome clean = RunFresh(config, {}, AccessType::kSendWaypoints, nullptr, list);
    ASSERT_TRUE(clean.result.succeeded()) << Describe(clean);
    ASSERT_EQ(clean.stored, Holding(list, 2));
  }
  const size_t total = 2 * kUploadRecordSize;
  const auto faults = SweepOffsets(total, [&](size_t at) -> std::string {
    sim::InstrumentOptions options;
    options.faults.hangUpAtReceived = at;
    const Outcome r = RunFresh(config, options, AccessType::kSendWaypoints, nullptr, list);
    // The unit keeps the records it took whole.
    if (r.stored != Holding(list, at / kUploadRecordSize)) return "the unit holds something else";
    if (r.result.outcome != TransferOutcome::kFailure) return "not a failure: " + Describe(r);
    if (r.messages.size() != 1) return std::to_string(r.messages.size()) + " messages";
    if (r.messages[0].caption != "Upload waypoints" || r.messages[0].text != "COM port write error")
      return Describe(r);
    return r.took > 5s ? "took too long" : "";
  });
  EXPECT_TRUE(faults.empty()) << FirstFaults(faults);
}

TEST(XcWaypointFaultSweep, UploadAbortedAtEveryStepLeavesWholeRecordsAndTheNextUploadWorks) {
  const WaypointList list = UploadList();
  const sim::XcTrainerSimConfig config = Receiving(false);
  const Outcome clean = RunFresh(config, {}, AccessType::kSendWaypoints, nullptr, list);
  ASSERT_TRUE(clean.result.succeeded()) << Describe(clean);
  // "Waypoint 1 sent", "Waypoint 2 sent", then the count after the last.
  ASSERT_EQ(clean.statuses.size(), 3u);
  const auto faults = SweepOffsets(clean.statuses.size() - 1, [&](size_t k) -> std::string {
    auto log = std::make_shared<sim::XcTrainerSimLog>();
    std::string error;
    auto instrument = sim::StartVirtualXcTrainer(config, {}, error, log);
    if (!instrument) return error;
    const Outcome r = RunOn(*instrument, config, AccessType::kSendWaypoints,
                            [k](Screen& screen, const std::shared_ptr<AbortSignal>& abort) {
                              return AbortAtStep(screen.Callbacks(), k, abort);
                            },
                            list);
    if (r.result.outcome != TransferOutcome::kCancelled) return "not cancelled: " + Describe(r);
    if (!r.messages.empty()) return "a message: " + Describe(r);
    // The same unit, still on: the person tries again.
    const Outcome again = RunOn(*instrument, config, AccessType::kSendWaypoints, nullptr, list);
    instrument->Stop();
    if (!again.result.succeeded()) return "the next upload failed: " + Describe(again);
    std::vector<XcSimWaypoint> expected = Holding(list, k + 1);
    for (const XcSimWaypoint& w : Holding(list, 2)) expected.push_back(w);
    return log->Stored() == expected ? "" : "the unit holds something else";
  });
  EXPECT_TRUE(faults.empty()) << FirstFaults(faults);
}

}  // namespace
}  // namespace skylode::xctrainer
