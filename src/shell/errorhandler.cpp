// The error handler's policy: what each error and choice leads to.
#include "errorhandler.h"

#include "data/settings.h"
#include "platform/clock.h"
#include "xbase/dates.h"

#include <QDateTime>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace bp {

namespace {

// _Exit runs no destructors or atexit handlers, so C streams are flushed first or their buffered
// output would be lost.
[[noreturn]] void endProcess(int code) {
    std::fflush(nullptr);
    std::_Exit(code);
}

} // namespace

// Quit is first in the two-button rows and second in the three-button row.
std::vector<ErrorChoice> errorButtonRow(bool canRetry, bool canDefault) {
    if (canRetry && canDefault)
        return {ErrorChoice::Retry, ErrorChoice::Quit, ErrorChoice::Default};
    if (canRetry)
        return {ErrorChoice::Quit, ErrorChoice::Retry};
    if (canDefault)
        return {ErrorChoice::Quit, ErrorChoice::Default};
    return {ErrorChoice::Quit};
}

ErrorChoice ScriptedErrorPrompt::ask(const ErrorDialogRequest& request) {
    // The request is recorded before the hook runs, so a test still sees it when the hook raises
    // an error.
    asked.push_back(request);
    if (whileAsking)
        whileAsking();
    if (answers_.empty())
        return ErrorChoice::Quit;
    const ErrorChoice c = answers_.front();
    answers_.erase(answers_.begin());
    return c;
}

// Only engine errors keep their record. Any other exception gets canDefault set and canRetry left
// at its default.
xbase::ErrorRecord recordOf(const std::exception& e) {
    if (const auto* engine = dynamic_cast<const xbase::Error*>(&e))
        return engine->record();
    xbase::ErrorRecord r;
    r.subsystem = "BASE";
    r.description = e.what();
    r.canDefault = true;
    return r;
}

// The time from start is measured from when the handler is constructed.
ErrorHandler::ErrorHandler(ErrorPrompt& prompt, const Clock& clock)
    : prompt_(prompt), clock_(clock), exit_(endProcess), startedMs_(clock.monotonicMs()) {}

ErrorHandler::~ErrorHandler() {
    if (installed_)
        xbase::setErrorHandler(std::move(previous_));
}

// A second call is ignored, so previous_ keeps the hook from before the first install. The hook
// captures this, so the handler must outlive its installation.
void ErrorHandler::install() {
    if (installed_)
        return;
    previous_ = xbase::setErrorHandler([this](const xbase::ErrorRecord& r) { return handle(r); });
    installed_ = true;
}

xbase::ErrorReply ErrorHandler::end(int code) {
    // When a replaced exit function returns, the error is answered as Default.
    exit_(code);
    return {xbase::ErrorReply::Default, {}};
}

xbase::ErrorReply ErrorHandler::handle(const xbase::ErrorRecord& rec) {
    // Division by zero is answered with 0 before any other check, even while the handler is busy.
    if (rec.genCode == xbase::EG_ZERODIV)
        return {xbase::ErrorReply::UseValue, xbase::Value::number(0)};
    // A refused open counts only with OS code 32 or 5 and a record that allows Default. Neither
    // this case nor a refused append lock writes a log or shows a dialog.
    const bool refusedOpen =
        rec.genCode == xbase::EG_OPEN && (rec.osCode == 32 || rec.osCode == 5) && rec.canDefault;
    const bool refusedAppend = rec.genCode == xbase::EG_APPENDLOCK && rec.canDefault;
    if (refusedOpen || refusedAppend) {
        if (setNetErr_)
            setNetErr_();
        return {xbase::ErrorReply::Default, {}};
    }
    // While an error is being handled, errors raised during log building are thrown into
    // handleOthers' catch. Any other error ends the program.
    if (active_) {
        // An error of the handler's own work goes to its stop box; any other
        // error while it is active ends the program at once.
        if (ownWork_)
            throw xbase::Error(rec);
        return end(1);
    }
    active_ = true;
    // The guard clears both flags however handleOthers leaves, so the next error starts fresh.
    struct Reset {
        bool& a;
        bool& o;
        ~Reset() { a = o = false; }
    } reset{active_, ownWork_};
    return handleOthers(rec);
}

xbase::ErrorReply ErrorHandler::handleOthers(const xbase::ErrorRecord& rec) {
    int line = __LINE__;
    ErrorDialogRequest request;
    ErrorChoice choice = ErrorChoice::Quit;
    try {
        // While ownWork_ is set, an engine error raised here comes back through handle as a throw
        // and reaches the stop box.
        ownWork_ = true;
        line = __LINE__;
        const ErrorLogFacts facts = gatherFacts(rec);
        line = __LINE__;
        const std::string text = errorLogText(rec, facts);
        line = __LINE__;
        {
            // Each error replaces the previous log.
            std::ofstream log(logPath_, std::ios::binary | std::ios::trunc);
            log << text; // a log that cannot be written is skipped
        }
        line = __LINE__;
        request.message = errorMessage(rec);
        for (const auto& f : facts.stack)
            request.stack.push_back(calledFromLine(f));
        request.canRetry = rec.canRetry;
        request.canDefault = rec.canDefault;
        // Cleared before the dialog, so an error raised while the dialog is up ends the program.
        ownWork_ = false;
        line = __LINE__;
        choice = prompt_.ask(request);
    } catch (...) {
        std::string what;
        try {
            throw;
        } catch (const xbase::Error& e) {
            what = errorMessage(e.record());
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
            what = "Error ?\?\?/?\?\?";
        }
        ownWork_ = false;
        char lineText[16];
        // The line is padded to three places: 93 gives " 93".
        std::snprintf(lineText, sizeof lineText, "%3d", line);
        prompt_.stopBox(what + " from Errorsys, line:" + lineText);
        return end(1);
    }
    switch (choice) {
    case ErrorChoice::Retry:
        // Retry is answered only while the main loop runs.
        if (mainLoopRunning_)
            return {xbase::ErrorReply::Retry, {}};
        return end(1); // during start-up a retry cannot help
    case ErrorChoice::Default:
        return {xbase::ErrorReply::Default, {}};
    case ErrorChoice::Quit:
        break;
    }
    return end(1);
}

ErrorLogFacts ErrorHandler::gatherFacts(const xbase::ErrorRecord&) {
    ErrorLogFacts f;
    processFacts(f);
    // Whole seconds, truncated: 5999 ms gives 5.
    f.fromStart = std::chrono::seconds((clock_.monotonicMs() - startedMs_) / 1000);
    const QDateTime now = clock_.now();
    const QDate day = now.date();
    f.occurredAt = xbase::dtoc(xbase::toDayNumber(day.year(), day.month(), day.day())) + " " +
                   now.time().toString(QStringLiteral("HH:mm:ss")).toStdString();
    f.stack = currentStack();
    f.system = system_ ? system_() : systemFacts();
    if (areas_)
        f.areas = areas_();
    if (classes_)
        f.classes = classes_();
    // The count of the settings' variable names plus two.
    f.staticVariables = Settings::variableNames().size() + 2; // with CUSER, CTRUSTEE
    return f;
}

} // namespace bp
