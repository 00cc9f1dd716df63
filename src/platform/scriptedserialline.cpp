/*
 * Simulates a serial line on a manual clock. Each write() records the frame and turns the next
 * scripted answer into timed arrivals, which are kept in pending_ sorted by time and measured from
 * the moment of the write. read() hands out only what is due by now. waitForData() advances the
 * clock to the next arrival or by the full wait.
 */
#include "platform/scriptedserialline.h"

#include <algorithm>

namespace bp {

void ScriptedSerialLine::arrive(std::string bytes, int afterMs) {
    schedule(now() + afterMs, std::move(bytes));
}

void ScriptedSerialLine::schedule(std::int64_t at, std::string bytes) {
    // upper_bound places a new arrival after any with the same time, so arrivals with equal times
    // come out in the order they were scheduled.
    auto it = std::upper_bound(pending_.begin(), pending_.end(), at,
                               [](std::int64_t t, const Pending& p) { return t < p.at; });
    pending_.insert(it, Pending{at, std::move(bytes)});
}

bool ScriptedSerialLine::open(std::string_view portName) {
    if (failOpen)
        return false;
    openedName_ = std::string(portName);
    ++openCount_;
    open_ = true;
    return true;
}

bool ScriptedSerialLine::configure(const LineSettings& settings) {
    if (failConfigure || !open_)
        return false;
    settings_ = settings;
    return true;
}

bool ScriptedSerialLine::write(std::string_view bytes) {
    if (!open_)
        return false;
    written_.emplace_back(bytes);
    if (!script_.empty()) {
        for (auto& piece : script_.front())
            schedule(now() + piece.afterMs, std::move(piece.bytes));
        script_.pop_front();
    }
    return true;
}

std::string ScriptedSerialLine::read(std::size_t maxBytes) {
    std::string out;
    while (!pending_.empty() && pending_.front().at <= now() && out.size() < maxBytes) {
        auto& p = pending_.front();
        // A piece larger than the space left is split, and its rest stays at the front for the
        // next read().
        const std::size_t take = std::min(maxBytes - out.size(), p.bytes.size());
        out.append(p.bytes, 0, take);
        p.bytes.erase(0, take);
        if (p.bytes.empty())
            pending_.pop_front();
    }
    return out;
}

void ScriptedSerialLine::discardInput() {
    while (!pending_.empty() && pending_.front().at <= now())
        pending_.pop_front();
}

void ScriptedSerialLine::waitForData(int ms) {
    if (!pending_.empty() && pending_.front().at <= now() + ms)
        clock_.advance(std::max<std::int64_t>(0, pending_.front().at - now()));
    else
        clock_.advance(ms);
}

} // namespace bp
