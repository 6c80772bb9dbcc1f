// Running the Magellan workers against the virtual unit on a line the test
// opens itself, through the real serial layer.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "../flytec/flytec_harness.h"
#include "access/serial_port.h"
#include "protocols/magellan/workers.h"
#include "sim/magellan/magellan_instrument.h"
#include "protocols/virtual_rig.h"

namespace skylode::magellan::testing {

using namespace std::chrono_literals;
using flytec::testing::AbortAtStatus;
using flytec::testing::Screen;

// The virtual unit answers at once: short waits keep runs quick.
inline MagellanTiming Fast() {
  MagellanTiming t;
  t.productWindow = 150ms;
  t.afterProduct = 0ms;
  t.silence = 80ms;
  t.waypointPause = 0ms;
  return t;
}

struct MagellanRun {
  TransferResult result;
  std::shared_ptr<sim::MagellanSimLog> log = std::make_shared<sim::MagellanSimLog>();
  size_t bytesSent = 0;
};

// One worker run on a line the test opens to `instrument`, which may have
// served an earlier run already; the line is closed again at the end.
inline TransferResult RunMagellanOn(sim::VirtualInstrument& instrument, AccessType access, TransferCallbacks callbacks,
                                    TransferInput input = {}, std::shared_ptr<AbortSignal> abort = nullptr,
                                    bool competition = false, const MagellanTiming& timing = Fast()) {
  TransferRequest req;
  req.access = access;
  req.protocol = ProtocolType::kMagellan;
  req.portName = "sim:magellan";
  req.settings.connectAttempts = 4;
  req.settings.competitionMode = competition;
  req.input = std::move(input);
  auto line = rig::ContextOnLine(instrument, std::move(req), 9600, false, std::move(callbacks), std::move(abort));
  if (!line) return TransferResult::Failure();
  TransferContext& ctx = *line;
  TransferResult result;
  switch (access) {
    case AccessType::kReadWaypoints: result = MagellanReadWaypoints(ctx, timing); break;
    case AccessType::kSendWaypoints: result = MagellanSendWaypoints(ctx, timing); break;
    default: result = MagellanReadTrackLog(ctx, timing); break;
  }
  // The unit's last sentence may still be on the line.
  std::this_thread::sleep_for(50ms);
  ctx.ClosePort();
  return result;
}

inline MagellanRun RunMagellan(const sim::MagellanSimConfig& config, AccessType access, TransferCallbacks callbacks,
                               TransferInput input = {}, const sim::InstrumentOptions& options = {},
                               std::shared_ptr<AbortSignal> abort = nullptr,
                               std::shared_ptr<sim::MagellanSimLog> log = nullptr, bool competition = false,
                               const MagellanTiming& timing = Fast()) {
  MagellanRun run;
  if (log) run.log = log;
  std::string error;
  auto instrument = sim::StartVirtualMagellan(config, options, error, run.log);
  if (!instrument) {
    ADD_FAILURE() << error;
    return run;
  }
  run.result = RunMagellanOn(*instrument, access, std::move(callbacks), std::move(input), std::move(abort),
                             competition, timing);
  instrument->Stop();
  run.bytesSent = instrument->BytesSent();
  return run;
}

}  // namespace skylode::magellan::testing
