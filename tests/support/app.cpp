/*
 * Supplies the one application object of a test program: any existing instance is reused, and
 * otherwise one is created. argc and argv are static, because the application object keeps
 * referring to them for its lifetime.
 */
#include "app.h"

#include <QApplication>

#include <stdexcept>

namespace bp::test {
namespace {
int argc = 1;
char name[] = "test";
char* argv[] = {name, nullptr};
} // namespace

QApplication& guiApp(const std::function<void()>& beforeCreate) {
    if (auto* existing = QCoreApplication::instance()) {
        auto* gui = qobject_cast<QApplication*>(existing);
        // A widget test cannot go on with a plain QCoreApplication, so this fails loudly instead.
        if (!gui)
            throw std::logic_error("a QCoreApplication already exists; widgets need QApplication");
        return *gui;
    }
    if (beforeCreate)
        beforeCreate();
    return *new QApplication(argc, argv); // never deleted, see the header
}

QCoreApplication& coreApp() {
    if (auto* existing = QCoreApplication::instance())
        return *existing;
    return *new QCoreApplication(argc, argv);
}

} // namespace bp::test
