#pragma once
// The serial line over QSerialPort, used by the program.

#include "platform/serialline.h"

#include <QElapsedTimer>

#include <memory>

class QSerialPort;

namespace bp {

/// A real COM port. Port names are resolved with resolvePortPath() against
/// the current directory (or the directory given at construction).
class QtSerialLine final : public SerialLine {
public:
    explicit QtSerialLine(std::string linkDir = {});
    ~QtSerialLine() override;
    QtSerialLine(const QtSerialLine&) = delete;
    QtSerialLine& operator=(const QtSerialLine&) = delete;

    bool open(std::string_view portName) override;
    bool configure(const LineSettings& settings) override;
    bool write(std::string_view bytes) override;
    std::string read(std::size_t maxBytes = kSerialQueueSize) override;
    void discardInput() override;
    void waitForData(int ms) override;
    bool hasError() const override { return error_; }
    void close() override;
    bool isOpen() const override;

private:
    void noteError();

    std::string linkDir_;
    std::unique_ptr<QSerialPort> port_;
    QElapsedTimer clock_;
    int baud_ = 9600;
    bool error_ = false;
};

} // namespace bp
