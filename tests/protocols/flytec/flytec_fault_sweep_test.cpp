// A short download broken or garbled at every byte the instrument sends,
// and aborted at every step the worker reports: each run ends in good time
// with its message and nothing delivered, or with what a clean run gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <set>
#include <thread>

#include "../fault_sweep.h"
#include "access/serial_port.h"
#include "flytec_harness.h"
#include "protocols/flytec/ctr_transfer.h"
#include "protocols/flytec/track_download.h"
#include "protocols/flytec/waypoint_download.h"

namespace skylode::flytec {
namespace {

using namespace testing;
using sim::FlytecSimConfig;
using sim::InstrumentOptions;

FlytecSimConfig ShortFlight() {
  FlytecSimConfig c;
  c.flights = {LineFlight(At(2026, 8, 2, 12, 0), 20)};
  c.waypoints = {{45.8129, 6.2459, "FORCLA", "Forclaz deco", 1250}, {45.78, 6.2218, "DOUSSA", "Doussard", 460}};
  return c;
}

// The instrument writes each reply in one piece, so these silences only
// come at the end of a reply. They leave room for a loaded machine: a reply
// that starts late, or a hang-up that lands late, must not pass for the end
// of the data. The list's is the shortest, as every one of the thousand
// runs of a sweep waits it out.
FlytecTiming SweepTiming() {
  FlytecTiming t = FastTiming();
  t.listSilence = 150ms;
  t.flightSilence = 500ms;
  t.waypointSilence = 250ms;
  return t;
}

TransferResult RunDirect(const FlytecSimConfig& config, const InstrumentOptions& options,
                         TransferCallbacks callbacks, AccessType access,
                         std::shared_ptr<AbortSignal> abort = nullptr) {
  TransferRequest req;
  req.access = access;
  std::optional<DirectLine> line = OpenDirect(config, options, std::move(req), std::move(callbacks), std::move(abort));
  if (!line) return TransferResult::Failure();
  return access == AccessType::kReadWaypoints ? FlytecReadWaypoints(*line->ctx, SweepTiming())
                                              : FlytecReadTrackLog(*line->ctx, SweepTiming());
}

// Operations that read flight after flight bring their own status lines.
TEST(FlytecFlightDownload, AnnouncedFlightsShowOnlyTheCallersProgress) {
  FlytecSimConfig config;
  config.flights = {LineFlight(At(2026, 8, 2, 12, 0), 20), LineFlight(At(2026, 8, 1, 12, 0), 250)};
  auto log = std::make_shared<sim::FlytecSimLog>();
  std::string error;
  auto instrument = sim::StartVirtualFlytec(config, {}, error, log);
  ASSERT_TRUE(instrument) << error;
  PortOpenResult opened = SerialPort::Open(instrument->SlavePath(), "sim:each", 57600, true);
  ASSERT_TRUE(opened.port) << opened.error;
  Screen screen;
  TransferRequest req;
  req.protocol = ProtocolType::kFlytecAllTracks;
  TransferContext ctx(std::move(req), screen.Callbacks());
  ctx.SetTrace(nullptr);
  ctx.AttachPort(std::move(opened.port));

  std::vector<int> counts;
  FlightRequest request;
  request.flightNumber = 1;
  request.announce = [&] { ctx.Status("Reading track log 1 of 1"); };
  request.onPoint = [&](const TrackPoint&, int count) {
    if (count % 100 == 1) counts.push_back(count);
  };
  request.silence = 150ms;
  IgcFlightReceiver receiver;
  ASSERT_EQ(DownloadFlight(ctx, FastTiming(), request, receiver, nullptr), Step::kOk);
  EXPECT_EQ(receiver.points().size(), 250u);
  EXPECT_EQ(counts, (std::vector<int>{1, 101, 201}));
  EXPECT_EQ(screen.Statuses(), (std::vector<std::string>{"Reading track log 1 of 1"}));
  EXPECT_EQ(log->Commands(), (std::vector<std::string>{"PBRTR,01"}));
}

TEST(FlytecFaultSweep, HangUpAtEveryByte) {
  const FlytecSimConfig config = ShortFlight();
  sim::FlytecInstrument replies(config);
  const size_t total = replies.ProductReply().size() + replies.TrackListReply().size() +
                       replies.FlightReply(0).size();
  const std::set<std::string> expected = {"COM port read error", "E503 COM port read error",
                                          "E203 COM port read error", "E500 COM port write error",
                                          "E202 COM port write error", "COM port write error"};
  std::mutex mutex;
  std::set<std::string> seen;
  ForEachInParallel(total + 1, [&](size_t offset) {
    Screen screen;
    screen.selection = std::vector<int32_t>{0};
    InstrumentOptions options;
    if (offset < total) options.faults.hangUpAt = offset;
    const auto start = std::chrono::steady_clock::now();
    const TransferResult r = RunDirect(config, options, screen.Callbacks(), AccessType::kReadTrackLog);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << offset;
    const auto messages = screen.Messages();
    if (offset == total) {  // the whole exchange went through
      EXPECT_TRUE(r.succeeded());
      EXPECT_EQ(std::get<TrackLogPayload>(r.payload).log.points.size(), 20u);
      return;
    }
    EXPECT_EQ(r.outcome, TransferOutcome::kFailure) << offset;
    EXPECT_TRUE(std::holds_alternative<std::monostate>(r.payload)) << offset;
    ASSERT_EQ(messages.size(), 1u) << offset;
    EXPECT_TRUE(expected.count(messages[0].text)) << offset << ": " << messages[0].text;
    std::lock_guard l(mutex);
    seen.insert(messages[0].text);
  });
  // The line died in each of the three exchanges.
  EXPECT_TRUE(seen.count("COM port read error"));
  EXPECT_TRUE(seen.count("E503 COM port read error"));
  EXPECT_TRUE(seen.count("E203 COM port read error"));
}

// What a download delivered, in a form two runs can compare: waypoints
// carry the time of the download.
std::string Delivered(const TransferResult& r) {
  std::string text;
  if (const auto* track = std::get_if<TrackLogPayload>(&r.payload)) {
    for (const TrackPoint& p : track->log.points)
      text += std::to_string(p.time) + " " + std::to_string(p.latitude) + " " + std::to_string(p.longitude) + " " +
              std::to_string(p.gpsHeight) + " " + std::to_string(p.baroHeight) + " " + std::to_string(p.flags) + "\n";
  } else if (const auto* list = std::get_if<WaypointList>(&r.payload)) {
    for (const Waypoint& w : list->items)
      text += w.id + " " + w.name + " " + std::to_string(w.latitude) + " " + std::to_string(w.longitude) + " " +
              std::to_string(w.height) + "\n";
  }
  return text;
}

// The screen's callbacks, with a pilot who picks the first flight listed
// and a note of the whole list offered: a listed flight lost unseen shows
// there, whichever it was.
TransferCallbacks PickFirstNoting(Screen& screen, std::shared_ptr<std::string> listed) {
  TransferCallbacks cb = FirstListedFlight(screen);
  cb.chooseTracks = [listed, first = cb.chooseTracks](std::string_view title,
                                                      const std::vector<TrackListEntry>& entries,
                                                      const CancelToken& cancel) {
    for (const TrackListEntry& e : entries) *listed += std::to_string(e.flightNumber) + " " + e.text + "\n";
    return first(title, entries, cancel);
  };
  return cb;
}

// Every sentence either download reads carries its checksum, so a garbled
// byte costs one message or nothing: never a listed flight or a waypoint
// lost without a word, never a changed one.
TEST(FlytecFaultSweep, DownloadsGiveTheCleanResultOrOneMessage) {
  FlytecSimConfig config = ShortFlight();
  // Two entries in the list: losing either must show.
  config.flights.push_back(LineFlight(At(2026, 8, 1, 12, 0), 5));
  sim::FlytecInstrument replies(config);
  struct Case {
    AccessType access;
    bool hangUp;
    size_t total;
  };
  // The flight comes as IGC text, whose lines carry no check of their own:
  // a garbled digit there cannot be told from a real one, so the sweep of
  // the track download covers the checked sentences before it.
  const size_t trackBytes = replies.ProductReply().size() + replies.TrackListReply().size();
  const size_t waypointBytes = replies.ProductReply().size() + replies.WaypointReply().size();
  const Case cases[] = {
      {AccessType::kReadTrackLog, false, trackBytes},
      {AccessType::kReadWaypoints, false, waypointBytes},
      {AccessType::kReadWaypoints, true, waypointBytes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.access == AccessType::kReadTrackLog ? "track" : "waypoints") +
                 (c.hangUp ? ", hang-up" : ", corruption"));
    Screen probe;
    auto cleanList = std::make_shared<std::string>();
    const TransferResult clean = RunDirect(config, {}, PickFirstNoting(probe, cleanList), c.access);
    ASSERT_TRUE(clean.succeeded());
    const std::string want = Delivered(clean);
    ASSERT_FALSE(want.empty());
    if (c.access == AccessType::kReadTrackLog) {
      ASSERT_EQ(std::count(cleanList->begin(), cleanList->end(), '\n'), 2);
    }
    const auto faults = sweep::SweepOffsets(c.total, [&](size_t at) -> std::string {
      Screen screen;
      InstrumentOptions options;
      (c.hangUp ? options.faults.hangUpAt : options.faults.corruptAt) = at;
      auto listed = std::make_shared<std::string>();
      const auto start = std::chrono::steady_clock::now();
      const TransferResult r = RunDirect(config, options, PickFirstNoting(screen, listed), c.access);
      if (std::chrono::steady_clock::now() - start > 10s) return "slow";
      const auto messages = screen.Messages();
      if (r.succeeded()) {
        if (c.hangUp) return "succeeded after a hang-up";
        if (!messages.empty()) return "succeeded with a message: " + messages[0].text;
        if (*listed != *cleanList) return "other list:\n" + *listed;
        const std::string got = Delivered(r);
        return got == want ? "" : "other data:\n" + got;
      }
      if (!std::holds_alternative<std::monostate>(r.payload)) return "a failure with data";
      if (messages.size() == 1) return "";
      const auto statuses = screen.Statuses();
      return "messages: " + std::to_string(messages.size()) + ", last status: " +
             (statuses.empty() ? std::string() : statuses.back());
    });
    EXPECT_TRUE(faults.empty()) << sweep::FirstFaults(faults);
  }
}

TransferResult RunWorker(TransferContext& ctx, AccessType access) {
  return access == AccessType::kReadWaypoints ? FlytecReadWaypoints(ctx, SweepTiming())
                                              : FlytecReadTrackLog(ctx, SweepTiming());
}

// An abort at any step leaves the instrument fit for the next transfer on
// the same line, which delivers what a clean run does.
TEST(FlytecFaultSweep, AbortAtEveryStepAndTheNextTransferWorks) {
  for (const AccessType access : {AccessType::kReadTrackLog, AccessType::kReadWaypoints}) {
    SCOPED_TRACE(access == AccessType::kReadTrackLog ? "track" : "waypoints");
    // The steps of a clean run, as its status lines tell them.
    Screen clean;
    clean.selection = std::vector<int32_t>{0};
    const TransferResult cleanRun = RunDirect(ShortFlight(), {}, clean.Callbacks(), access);
    ASSERT_TRUE(cleanRun.succeeded());
    const std::string want = Delivered(cleanRun);
    const size_t steps = clean.Statuses().size();
    ASSERT_GE(steps, 4u);

    // Step k aborts as its status line shows; k == steps in the Track List dialog.
    ForEachInParallel(steps + 1, [&](size_t k) {
      Screen screen;
      auto abort = std::make_shared<AbortSignal>();
      TransferCallbacks cb = AbortAtStatus(screen, k, abort);
      cb.chooseTracks = [k, steps, abort](std::string_view, const std::vector<TrackListEntry>&, const CancelToken&) {
        if (k == steps) abort->Request();
        return std::optional<std::vector<int32_t>>(std::vector<int32_t>{0});
      };
      TransferRequest req;
      req.access = access;
      std::optional<DirectLine> line = OpenDirect(ShortFlight(), {}, req, cb, abort);
      ASSERT_TRUE(line);
      const auto start = std::chrono::steady_clock::now();
      const TransferResult r = RunWorker(*line->ctx, access);
      line->ctx->ClosePort();
      EXPECT_LT(std::chrono::steady_clock::now() - start, 6s) << k;
      if (!(access == AccessType::kReadWaypoints && k == steps)) {  // no dialog there
        EXPECT_EQ(r.outcome, TransferOutcome::kCancelled) << k;
        EXPECT_TRUE(std::holds_alternative<std::monostate>(r.payload)) << k;
        EXPECT_TRUE(screen.Messages().empty()) << k;
      }
      Screen next;
      next.selection = std::vector<int32_t>{0};
      const auto ctx = OpenTransfer(*line->instrument, req, next.Callbacks());
      ASSERT_TRUE(ctx);
      const TransferResult again = RunWorker(*ctx, access);
      EXPECT_TRUE(again.succeeded()) << k << ": "
                                     << (next.Messages().empty() ? std::string() : next.Messages()[0].text);
      EXPECT_EQ(Delivered(again), want) << k;
    });
  }
}

// The waypoint upload broken by the instrument: every byte of its product
// reply hung up before or garbled, and the line dying after each waypoint
// it took. The upload ends with one message and a first part of the list
// stored, or with every waypoint stored as a clean upload stores it.
TEST(FlytecFaultSweep, WaypointUploadBrokenAnywhere) {
  WaypointList upload;
  for (const char* name : {"FORCLAZ", "DOUSSARD"}) {
    Waypoint w;
    w.latitude = *DegreesToLatitude(45.8);
    w.longitude = *DegreesToLongitude(6.2);
    w.name = name;
    w.height = 1250;
    upload.items.push_back(w);
  }
  auto runUpload = [&](const FlytecSimConfig& config, const InstrumentOptions& options, Screen& screen,
                       const std::shared_ptr<sim::FlytecSimLog>& log) {
    TransferRequest req;
    req.access = AccessType::kSendWaypoints;
    req.input = upload;
    std::optional<DirectLine> line = OpenDirect(config, options, req, screen.Callbacks(), nullptr, log);
    if (!line) return TransferResult::Failure();
    // The instrument acknowledges nothing: only a write into a line that
    // has died can tell, so the pause lets the hang-up land first.
    FlytecTiming t = SweepTiming();
    t.waypointPause = 250ms;
    return FlytecSendWaypoints(*line->ctx, t);
  };
  auto names = [](const std::vector<sim::SimWaypoint>& got) {
    std::string text;
    for (const auto& w : got) text += w.longName + "\n";
    return text;
  };
  Screen probe;
  auto cleanLog = std::make_shared<sim::FlytecSimLog>();
  ASSERT_TRUE(runUpload({}, {}, probe, cleanLog).succeeded());
  const std::string want = names(cleanLog->Received());
  ASSERT_EQ(cleanLog->Received().size(), 2u);
  const size_t replyBytes = cleanLog->BytesQueued();

  struct Case {
    std::string what;
    size_t runs;
    std::function<void(size_t, FlytecSimConfig&, InstrumentOptions&)> fault;
    bool hangUp;
  };
  const Case cases[] = {
      {"product reply hung up", replyBytes, [](size_t at, FlytecSimConfig&, InstrumentOptions& o) { o.faults.hangUpAt = at; },
       true},
      {"product reply garbled", replyBytes,
       [](size_t at, FlytecSimConfig&, InstrumentOptions& o) { o.faults.corruptAt = at; }, false},
      // After k waypoints, a waypoint still to go.
      {"hung up after waypoints", upload.items.size(),
       [](size_t k, FlytecSimConfig& c, InstrumentOptions&) { c.hangUpAfterUploaded = k; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto faults = sweep::SweepOffsets(c.runs, [&](size_t at) -> std::string {
      FlytecSimConfig config;
      InstrumentOptions options;
      c.fault(at, config, options);
      Screen screen;
      auto log = std::make_shared<sim::FlytecSimLog>();
      const auto start = std::chrono::steady_clock::now();
      const TransferResult r = runUpload(config, options, screen, log);
      if (std::chrono::steady_clock::now() - start > 10s) return "slow";
      const auto messages = screen.Messages();
      const std::string stored = names(log->Received());
      if (!log->Faults().empty()) return "broken upload: " + log->Faults()[0];
      if (r.succeeded()) {
        if (c.hangUp) return "succeeded after a hang-up";
        if (!messages.empty()) return "succeeded with a message: " + messages[0].text;
        return stored == want ? "" : "succeeded, stored:\n" + stored;
      }
      if (r.outcome != TransferOutcome::kFailure) return "neither success nor failure";
      if (messages.size() != 1) return "messages: " + std::to_string(messages.size());
      // What got in before the line died is a part of the list, in order.
      if (!want.starts_with(stored)) return "stored:\n" + stored;
      return "";
    });
    EXPECT_TRUE(faults.empty()) << sweep::FirstFaults(faults);
  }
}

}  // namespace
}  // namespace skylode::flytec
