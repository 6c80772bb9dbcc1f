// The logger's other operations broken at every byte: the product data
// reply hung up or damaged anywhere, the product data read aborted at every
// step (the next read on the same logger still works), and the logger
// switched off anywhere while it takes the erase or name command. Each run
// ends in one message (or the abort), in good time, and never reports
// something the logger did not say or do.
#include <gtest/gtest.h>

#include <atomic>

#include "../fault_sweep.h"
#include "logit_rig.h"

namespace skylode::logit {
namespace {

using namespace testing;
using sweep::AbortAtStep;
using sweep::FirstFaults;
using sweep::SweepOffsets;

struct Outcome {
  TransferResult result;
  std::vector<Shown> messages;
  std::vector<std::string> statuses;
  std::chrono::steady_clock::duration took{};
};

using Worker = TransferResult (*)(TransferContext&, const LogItTiming&);

Outcome RunOn(sim::VirtualInstrument& instrument, Worker worker, TransferCallbacks callbacks,
              std::shared_ptr<AbortSignal> abort = nullptr, TransferInput input = {}) {
  auto ctx = ContextOn(instrument, std::move(callbacks), 0, std::move(abort), std::move(input));
  if (!ctx) return {};
  const auto start = std::chrono::steady_clock::now();
  Outcome out{worker(*ctx, TestTiming()), {}, {}, {}};
  out.took = std::chrono::steady_clock::now() - start;
  ctx->ClosePort();
  return out;
}

// One run on a new logger; `log` tells what the logger did.
Outcome RunFresh(const sim::InstrumentOptions& options, Worker worker, const std::shared_ptr<sim::LogItSimLog>& log,
            const std::function<TransferCallbacks(Screen&, const std::shared_ptr<AbortSignal>&)>& hook = nullptr,
            TransferInput input = {}) {
  sim::LogItSimConfig config;
  config.points = sim::DemoLogItPoints(3);
  std::string error;
  auto instrument = sim::StartVirtualLogIt(config, options, error, log);
  if (!instrument) {
    ADD_FAILURE() << error;
    return {};
  }
  Screen screen;
  auto abort = std::make_shared<AbortSignal>();
  Outcome out = RunOn(*instrument, worker, hook ? hook(screen, abort) : screen.Callbacks(), abort, std::move(input));
  // What was written before the line closed still reaches the logger.
  instrument->Stop();
  out.messages = screen.Messages();
  out.statuses = screen.Statuses();
  return out;
}

std::string Describe(const Outcome& r) {
  if (r.messages.empty()) return "outcome " + std::to_string(static_cast<int>(r.result.outcome)) + ", no message";
  return r.messages[0].caption + ": " + r.messages[0].text;
}

// "" when the run failed with exactly one error message, in good time.
std::string FailedOnce(const Outcome& r) {
  if (r.result.outcome != TransferOutcome::kFailure) return "not a failure: " + Describe(r);
  if (r.messages.size() != 1) return std::to_string(r.messages.size()) + " messages";
  if (r.messages[0].icon != MessageIcon::kError) return "not an error: " + Describe(r);
  return r.took > 10s ? "took too long" : "";
}

TEST(LogItCommandsFaultSweep, ProductDataBrokenAtEveryByte) {
  const Outcome clean = RunFresh({}, LogItReadData, std::make_shared<sim::LogItSimLog>());
  ASSERT_TRUE(clean.result.succeeded()) << Describe(clean);
  ASSERT_EQ(clean.messages.size(), 1u);
  const Shown shown = clean.messages[0];
  const size_t total = sim::LogItProductReply(sim::LogItSimConfig{}).size();
  for (bool hangUp : {true, false}) {
    SCOPED_TRACE(hangUp ? "hung up" : "corrupted");
    std::atomic<int> unharmed{0};
    const auto faults = SweepOffsets(total, [&](size_t at) -> std::string {
      sim::InstrumentOptions options;
      (hangUp ? options.faults.hangUpAt : options.faults.corruptAt) = at;
      const Outcome r = RunFresh(options, LogItReadData, std::make_shared<sim::LogItSimLog>());
      if (r.result.succeeded()) {
        ++unharmed;
        if (hangUp) return "a success";
        return r.messages.size() == 1 && r.messages[0].text == shown.text ? "" : "other product data: " + Describe(r);
      }
      const std::string fault = FailedOnce(r);
      if (!fault.empty() || !hangUp) return fault;
      return r.messages[0].text == "COM port read error" ? "" : Describe(r);
    });
    EXPECT_TRUE(faults.empty()) << FirstFaults(faults);
    // The reply's LF after the CR that ends it is the only byte never read.
    EXPECT_LE(unharmed.load(), hangUp ? 0 : 1);
  }
}

TEST(LogItCommandsFaultSweep, ProductDataAbortedAtEveryStepAndReadAgain) {
  const Outcome clean = RunFresh({}, LogItReadData, std::make_shared<sim::LogItSimLog>());
  ASSERT_TRUE(clean.result.succeeded()) << Describe(clean);
  ASSERT_GE(clean.statuses.size(), 2u);
  // The last status comes after the logger's reply: nothing left to abort.
  const auto faults = SweepOffsets(clean.statuses.size() - 1, [&](size_t k) -> std::string {
    sim::LogItSimConfig config;
    std::string error;
    auto log = std::make_shared<sim::LogItSimLog>();
    auto instrument = sim::StartVirtualLogIt(config, {}, error, log);
    if (!instrument) return error;
    Screen screen;
    auto abort = std::make_shared<AbortSignal>();
    const Outcome r = RunOn(*instrument, LogItReadData, AbortAtStep(screen.Callbacks(), k, abort), abort);
    if (r.result.outcome != TransferOutcome::kCancelled) return "not cancelled: " + Describe(r);
    if (!screen.Messages().empty()) return "a message after the abort";
    if (LastCommand(*log) != kStop) return "the logger was left running";
    // The same logger, still on: the person tries again.
    Screen next;
    const Outcome again = RunOn(*instrument, LogItReadData, next.Callbacks());
    if (!again.result.succeeded()) return "the next read failed";
    return next.Messages().size() == 1 && next.Messages()[0].text == clean.messages[0].text ? "" : "other product data";
  });
  EXPECT_TRUE(faults.empty()) << FirstFaults(faults);
}

TEST(LogItCommandsFaultSweep, LoggerSwitchedOffWhileTakingACommand) {
  struct Case {
    const char* name;
    Worker worker;
    std::string command;
    std::string caption;
    std::function<bool(const sim::LogItSimLog&)> untouched;
  };
  const Case cases[] = {
      {"erase", LogItErase, std::string(kEraseCommand), "Sending erase command",
       [](const sim::LogItSimLog& l) { return !l.erased && l.erases == 0; }},
      {"name", LogItWriteName, OwnerNameCommand("Jo X"), "Sending name",
       [](const sim::LogItSimLog& l) { return l.ownerName.empty(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      auto log = std::make_shared<sim::LogItSimLog>();
      const Outcome clean = RunFresh({}, c.worker, log, nullptr, FormAnswers{{"Jo X"}});
      ASSERT_TRUE(clean.result.succeeded()) << Describe(clean);
      ASSERT_FALSE(c.untouched(*log));
    }
    const size_t total = kStopCommand.size() + c.command.size();
    const auto faults = SweepOffsets(total, [&](size_t at) -> std::string {
      sim::InstrumentOptions options;
      options.faults.hangUpAtReceived = at;
      auto log = std::make_shared<sim::LogItSimLog>();
      const Outcome r = RunFresh(options, c.worker, log, nullptr, FormAnswers{{"Jo X"}});
      if (!log->Read(c.untouched)) return "the logger took a command it never got whole";
      const std::string fault = FailedOnce(r);
      if (!fault.empty()) return fault;
      return r.messages[0].caption == c.caption ? "" : Describe(r);
    });
    EXPECT_TRUE(faults.empty()) << FirstFaults(faults);
  }
}

}  // namespace
}  // namespace skylode::logit
