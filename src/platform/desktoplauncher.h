#pragma once
// The launcher over this desktop's programs.

#include "platform/launcher.h"

#include <QString>
#include <QStringList>

namespace bp {

/// A program resolved for a command line: the executable's path and its arguments.
struct LaunchPlan {
    QString program;
    QStringList arguments;
};

/// Maps "Calc" to a calculator and "NotePad" to a text editor found on the
/// search path (the system PATH when searchPaths is empty); any other name is
/// looked up as it is. Names match without regard to case.
class DesktopLauncher final : public Launcher {
public:
    explicit DesktopLauncher(QStringList searchPaths = {}) : paths_(std::move(searchPaths)) {}
    bool start(std::string_view commandLine) override;
    /// Through the desktop's file associations (QDesktopServices).
    bool openDocument(std::string_view path) override;
    /// The program start() would run; empty program when nothing fits.
    LaunchPlan plan(std::string_view commandLine) const;

private:
    QString find(const QString& name) const;
    QStringList paths_;
};

} // namespace bp
