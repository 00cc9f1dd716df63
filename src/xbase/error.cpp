/*
 * Keeps one process-wide error handler in a function-local static and sends each raised error
 * through it. Without a handler, raiseError settles division by zero and defaultable open and
 * append-lock failures itself, and throws Error for everything else.
 */
#include "error.h"

#include <utility>

namespace xbase {

namespace {
ErrorHook& handlerSlot() {
    static ErrorHook h;
    return h;
}

// The message is the description, or "error" when it is empty, followed by the file name or else
// the operation; for example "Zero divisor: /".
std::string whatText(const ErrorRecord& r) {
    std::string s = r.description.empty() ? std::string("error") : r.description;
    const std::string& where = r.fileName.empty() ? r.operation : r.fileName;
    if (!where.empty()) {
        s += ": ";
        s += where;
    }
    return s;
}
} // namespace

Error::Error(ErrorRecord rec) : std::runtime_error(whatText(rec)), rec_(std::move(rec)) {}

ErrorHook setErrorHandler(ErrorHook h) {
    return std::exchange(handlerSlot(), std::move(h));
}

ErrorReply raiseError(const ErrorRecord& rec) {
    if (auto& h = handlerSlot())
        return h(rec);
    if (rec.genCode == EG_ZERODIV)
        return {ErrorReply::UseValue, Value::number(0)};
    if ((rec.genCode == EG_OPEN || rec.genCode == EG_APPENDLOCK) && rec.canDefault)
        return {ErrorReply::Default, {}};
    throw Error(rec);
}

} // namespace xbase
