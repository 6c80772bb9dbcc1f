// A worker run on a line the test opens itself to a virtual instrument,
// through the real serial layer: the instrument outlives the line, so it
// hears the worker's last bytes and can serve the next run.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "access/serial_port.h"
#include "access/transfer_context.h"
#include "sim/virtual_instrument.h"

namespace skylode::rig {

// A context on a new line to `instrument` at `baud`, named as the request's
// port; an earlier run's line must be closed by then. Null after a failed
// expectation.
inline std::unique_ptr<TransferContext> ContextOnLine(sim::VirtualInstrument& instrument, TransferRequest req,
                                                      uint32_t baud, bool softwareFlow, TransferCallbacks callbacks,
                                                      std::shared_ptr<AbortSignal> abort = nullptr) {
  PortOpenResult opened = SerialPort::Open(instrument.SlavePath(), req.portName, baud, softwareFlow);
  if (!opened.port) {
    ADD_FAILURE() << opened.error;
    return nullptr;
  }
  auto ctx = std::make_unique<TransferContext>(std::move(req), std::move(callbacks), std::move(abort));
  ctx->SetTrace(nullptr);
  ctx->AttachPort(std::move(opened.port));
  return ctx;
}

}  // namespace skylode::rig
