#pragma once
// A serial line wired straight to an in-process Plant, on a ManualClock: the
// plant's answers arrive as their time on the wire comes, and waiting moves
// the clock. For tests of the logic against the simulated plant.

#include "plantsim/plant.h"
#include "platform/clock.h"
#include "platform/serialline.h"

namespace plantsim {

class SimSerialLine final : public bp::SerialLine {
public:
    /// Nothing is owned. The plant's pace follows configure().
    SimSerialLine(Plant& plant, bp::ManualClock& clock) : plant_(plant), clock_(clock) {}

    bool open(std::string_view portName) override;
    bool configure(const bp::LineSettings& settings) override;
    bool write(std::string_view bytes) override;
    std::string read(std::size_t maxBytes = bp::kSerialQueueSize) override;
    void discardInput() override;
    void waitForData(int ms) override;
    bool hasError() const override { return false; }
    void close() override { open_ = false; }
    bool isOpen() const override { return open_; }

private:
    Micros now() const { return clock_.monotonicMs() * 1000; }

    Plant& plant_;
    bp::ManualClock& clock_;
    std::string pending_;
    bool open_ = false;
};

} // namespace plantsim
