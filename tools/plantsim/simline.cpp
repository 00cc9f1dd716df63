/*
 * Serves the serial-line interface from an in-process Plant on a manual clock. Writes go to
 * receive() and reads collect what transmit() releases at the clock's current time, in
 * microseconds. A wait moves the clock on, to the plant's next line event when that falls inside
 * the wait.
 */
#include "plantsim/simline.h"

namespace plantsim {

bool SimSerialLine::open(std::string_view portName) {
    open_ = !bp::resolvePortPath(portName, "/nonexistent").empty();
    return open_;
}

bool SimSerialLine::configure(const bp::LineSettings& s) {
    if (!open_)
        return false;
    plant_.config().baud = s.baud;
    // Start bit plus data, parity and stop bits; e.g. 8 data bits, even parity, 1 stop bit gives
    // 1+8+1+1 = 11.
    plant_.config().bitsPerChar =
        1 + s.dataBits + (s.parity == 'N' ? 0 : 1) + (s.stopBits == 2 ? 2 : 1);
    return true;
}

bool SimSerialLine::write(std::string_view bytes) {
    if (!open_)
        return false;
    plant_.receive(bytes, now());
    return true;
}

std::string SimSerialLine::read(std::size_t maxBytes) {
    pending_ += plant_.transmit(now());
    std::string out = pending_.substr(0, maxBytes);
    pending_.erase(0, out.size());
    return out;
}

void SimSerialLine::discardInput() {
    plant_.transmit(now());
    pending_.clear();
}

void SimSerialLine::waitForData(int ms) {
    if (ms <= 0 || !pending_.empty())
        return;
    const Micros next = plant_.nextEvent();
    const Micros limit = now() + Micros(ms) * 1000;
    if (next >= 0 && next <= limit)
        clock_.advance(std::max<Micros>(1, (next - now() + 999) / 1000));
    else
        clock_.advance(ms);
}

} // namespace plantsim
