// Running the XC Trainer / Top Navigator workers against the virtual
// instruments: through the dispatcher, or directly on a line the test opens.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "access/serial_port.h"
#include "access/virtual_line.h"
#include "protocols/flytec/flytec_harness.h"
#include "protocols/xctrainer/register.h"
#include "sim/xctrainer/xctrainer_instrument.h"
#include "protocols/virtual_rig.h"

namespace skylode::xctrainer::testing {

using flytec::testing::PumpingHost;
using flytec::testing::RunOutcome;
using flytec::testing::Screen;
using flytec::testing::Shown;
using namespace std::chrono_literals;

// One transfer on `port` through a dispatcher with the family's workers.
inline RunOutcome RunTransfer(PumpingHost& host, Screen& screen, AccessType access, ProtocolType protocol,
                              const std::string& port, TransferInput input = {}, double waitScale = 0.02) {
  Dispatcher d(host);
  RegisterXcTrainerWorkers(d.table(), waitScale);
  TransferRequest req;
  req.access = access;
  req.protocol = protocol;
  req.portName = port;
  req.settings.connectAttempts = 2;
  req.input = std::move(input);
  RunOutcome out;
  const int started = d.StartTransfer(std::move(req), screen.Callbacks(), [&](TransferResult&& r) {
    out.delivered = true;
    out.result = std::move(r);
  });
  EXPECT_EQ(started, 0);
  EXPECT_TRUE(host.PumpUntil([&] { return !d.transferBusy() && !d.hasActiveTransfer(); }));
  return out;
}

// A worker run on a line the test opens itself at the instrument's settings.
struct DirectRun {
  std::unique_ptr<sim::VirtualInstrument> instrument;
  std::unique_ptr<TransferContext> ctx;
};

// A context on a line the test opens to `instrument`, which may have served
// an earlier run (closed by then) already. Null after a failed expectation.
inline std::unique_ptr<TransferContext> ContextOn(sim::VirtualInstrument& instrument, AccessType access,
                                                  ProtocolType protocol, uint32_t baud, bool softwareFlow,
                                                  TransferCallbacks callbacks, std::shared_ptr<AbortSignal> abort = nullptr,
                                                  TransferInput input = {}) {
  TransferRequest req;
  req.access = access;
  req.protocol = protocol;
  req.portName = "sim:direct";
  req.input = std::move(input);
  return rig::ContextOnLine(instrument, std::move(req), baud, softwareFlow, std::move(callbacks), std::move(abort));
}

inline DirectRun OpenDirect(const sim::XcTrainerSimConfig& config, const sim::InstrumentOptions& options,
                            AccessType access, ProtocolType protocol, uint32_t baud, bool softwareFlow,
                            TransferCallbacks callbacks, std::shared_ptr<AbortSignal> abort = nullptr,
                            std::shared_ptr<sim::XcTrainerSimLog> log = nullptr, TransferInput input = {}) {
  DirectRun run;
  std::string error;
  run.instrument = sim::StartVirtualXcTrainer(config, options, error, std::move(log));
  if (!run.instrument) {
    ADD_FAILURE() << error;
    return run;
  }
  run.ctx = ContextOn(*run.instrument, access, protocol, baud, softwareFlow, std::move(callbacks), std::move(abort),
                      std::move(input));
  return run;
}

// Makes "sim:<name>" start a virtual instrument with `config`.
inline void RegisterSim(const std::string& name, const sim::XcTrainerSimConfig& config,
                        sim::InstrumentOptions options = {}, std::shared_ptr<sim::XcTrainerSimLog> log = nullptr) {
  RegisterVirtualInstrument(name, [config, options, log](std::string& error) -> std::unique_ptr<VirtualLine> {
    return sim::StartVirtualXcTrainer(config, options, error, log);
  });
}

// A waypoint to upload: the Forclaz launch, 1,250 m.
inline Waypoint Forclaz() {
  Waypoint w;
  w.id = "FORCLA";
  w.height = 1250;
  w.latitude = 546569386;
  w.longitude = 74524000;
  return w;
}

inline const TrackLogPayload* TrackOf(const RunOutcome& out) {
  return std::get_if<TrackLogPayload>(&out.result.payload);
}

}  // namespace skylode::xctrainer::testing
