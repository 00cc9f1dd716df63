#pragma once
// The one application object of a test program. It is made on first use and
// kept to the end of the process: the toolkit's statics outlive the tests.

#include <functional>

class QApplication;
class QCoreApplication;

namespace bp::test {

/// A QApplication (widgets need one). beforeCreate runs once, just before the
/// object is made, for settings the toolkit reads at start-up.
QApplication& guiApp(const std::function<void()>& beforeCreate = {});

/// The application object for code without widgets: the existing one, or a
/// QCoreApplication.
QCoreApplication& coreApp();

} // namespace bp::test
