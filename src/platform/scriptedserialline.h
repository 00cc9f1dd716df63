#pragma once
// A serial line for unit tests: each written frame takes the next scripted
// answer, whose pieces arrive at set times on a clock the test controls.

#include "platform/clock.h"
#include "platform/serialline.h"

#include <deque>
#include <string>
#include <vector>

namespace bp {

/// Time is the monotonic count of the ManualClock given at construction:
/// waitForData() moves it to the next arrival or by the time waited.
class ScriptedSerialLine final : public SerialLine {
public:
    explicit ScriptedSerialLine(ManualClock& clock) : clock_(clock) {}

    /// Bytes that arrive afterMs milliseconds after the frame was written.
    struct Piece {
        int afterMs = 0;
        std::string bytes;
    };

    /// The answer to the next frame written (answers are used in order; a frame
    /// without a scripted answer gets none).
    void answerNext(std::vector<Piece> pieces) { script_.push_back(std::move(pieces)); }
    void answerNext(std::string bytes, int afterMs = 0) {
        answerNext(std::vector<Piece>{{afterMs, std::move(bytes)}});
    }
    /// The next frame gets no answer.
    void silentNext() { script_.emplace_back(); }
    /// Bytes that arrive afterMs from now, unasked.
    void arrive(std::string bytes, int afterMs = 0);

    /// Frames written since construction, one entry per write().
    const std::vector<std::string>& written() const { return written_; }
    /// Port name and settings of the last open() and configure().
    const std::string& openedName() const { return openedName_; }
    const LineSettings& settings() const { return settings_; }
    int openCount() const { return openCount_; }

    bool failOpen = false;
    bool failConfigure = false;

    bool open(std::string_view portName) override;
    bool configure(const LineSettings& settings) override;
    bool write(std::string_view bytes) override;
    std::string read(std::size_t maxBytes = kSerialQueueSize) override;
    /// Drops what has arrived by now; later arrivals stay scheduled.
    void discardInput() override;
    void waitForData(int ms) override;
    bool hasError() const override { return false; }
    void close() override { open_ = false; }
    bool isOpen() const override { return open_; }

private:
    std::int64_t now() const { return clock_.monotonicMs(); }
    struct Pending {
        std::int64_t at;
        std::string bytes;
    };
    void schedule(std::int64_t at, std::string bytes);

    std::deque<std::vector<Piece>> script_;
    std::deque<Pending> pending_; // ordered by arrival time
    std::vector<std::string> written_;
    std::string openedName_;
    LineSettings settings_;
    ManualClock& clock_;
    int openCount_ = 0;
    bool open_ = false;
};

} // namespace bp
