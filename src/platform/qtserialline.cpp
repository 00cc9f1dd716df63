/*
 * Drives a real serial port through QSerialPort with no event loop, so data moves only during the
 * blocking waits inside write(), read() and waitForData(). open() resolves the COM name to a
 * device path, opens it and empties both queues. configure() then sets the rate that write() uses
 * to time its wait. Every operation passes the port's error state through noteError(), which keeps
 * a sticky flag that only the next successful open() clears.
 */
#include "platform/qtserialline.h"

#include <QSerialPort>
#include <QThread>

namespace bp {

QtSerialLine::QtSerialLine(std::string linkDir) : linkDir_(std::move(linkDir)) {
    clock_.start();
}

QtSerialLine::~QtSerialLine() {
    close();
}

bool QtSerialLine::open(std::string_view portName) {
    close();
    const std::string path = resolvePortPath(portName, linkDir_);
    if (path.empty())
        return false;
    port_ = std::make_unique<QSerialPort>();
    port_->setPortName(QString::fromStdString(path));
    port_->setReadBufferSize(kSerialQueueSize);
    if (!port_->open(QIODevice::ReadWrite)) {
        port_.reset();
        return false;
    }
    // A port opens with empty queues: what arrived while it was closed is lost,
    // as on a real line.
    port_->clear(QSerialPort::AllDirections);
    error_ = false;
    return true;
}

bool QtSerialLine::configure(const LineSettings& s) {
    if (!isOpen())
        return false;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    switch (s.parity) {
    case 'E':
        parity = QSerialPort::EvenParity;
        break;
    case 'O':
        parity = QSerialPort::OddParity;
        break;
    case 'M':
        parity = QSerialPort::MarkParity;
        break;
    case 'S':
        parity = QSerialPort::SpaceParity;
        break;
    default:
        break;
    }
    const auto stop = s.stopBits == 2   ? QSerialPort::TwoStop
                      : s.stopBits == 3 ? QSerialPort::OneAndHalfStop
                                        : QSerialPort::OneStop;
    // The && chain stops at the first setter that fails, and baud_ changes only when all succeed,
    // so write() keeps timing with the last rate that applied.
    const bool ok = port_->setBaudRate(s.baud) && port_->setParity(parity) &&
                    port_->setDataBits(static_cast<QSerialPort::DataBits>(s.dataBits)) &&
                    port_->setStopBits(stop) && port_->setFlowControl(QSerialPort::NoFlowControl);
    if (ok)
        baud_ = s.baud;
    // Clearing here keeps a refused setting from being counted as a line error by the next
    // noteError().
    port_->clearError();
    return ok;
}

bool QtSerialLine::write(std::string_view bytes) {
    if (!isOpen())
        return false;
    const auto n = port_->write(bytes.data(), static_cast<qint64>(bytes.size()));
    // No event loop runs during an exchange: push the bytes out now, allowing
    // for their time on the wire.
    const int wireMs = static_cast<int>(bytes.size() * 10 * 1000 / std::max(baud_, 1));
    // The wire time allows ten bit times per byte. For example, 96 bytes at 9600 baud give 100 ms,
    // so each wait allows 300 ms. The loop ends when the queue drains or a wait fails.
    while (port_->bytesToWrite() > 0 && port_->waitForBytesWritten(wireMs + 200)) {
    }
    noteError();
    return n == static_cast<qint64>(bytes.size());
}

std::string QtSerialLine::read(std::size_t maxBytes) {
    if (!isOpen())
        return {};
    if (port_->bytesAvailable() == 0)
        port_->waitForReadyRead(0);
    noteError();
    const QByteArray got = port_->read(static_cast<qint64>(maxBytes));
    return std::string(got.constData(), static_cast<std::size_t>(got.size()));
}

void QtSerialLine::discardInput() {
    if (!isOpen())
        return;
    port_->clear(QSerialPort::Input);
    noteError();
}

void QtSerialLine::waitForData(int ms) {
    if (ms <= 0)
        return;
    // A closed port still sleeps, so callers timing silence see the full wait pass.
    if (!isOpen()) {
        QThread::msleep(static_cast<unsigned long>(ms));
        return;
    }
    if (port_->bytesAvailable() > 0)
        return;
    const auto start = clock_.elapsed();
    port_->waitForReadyRead(ms);
    noteError();
    // A lost device makes the wait return at once; do not spin on it.
    const auto left = ms - (clock_.elapsed() - start);
    // For example, a 500 ms wait that returns after 2 ms with nothing buffered sleeps the
    // remaining 498 ms.
    if (port_->bytesAvailable() == 0 && left > 0)
        QThread::msleep(static_cast<unsigned long>(left));
}

void QtSerialLine::close() {
    if (port_) {
        port_->close();
        port_.reset();
    }
}

bool QtSerialLine::isOpen() const {
    return port_ && port_->isOpen();
}

// A waitFor call that simply runs out of time reports TimeoutError, which is not a line error.
// Clearing means each error is noted once, while error_ stays set.
void QtSerialLine::noteError() {
    const auto e = port_->error();
    if (e != QSerialPort::NoError && e != QSerialPort::TimeoutError)
        error_ = true;
    port_->clearError();
}

} // namespace bp
