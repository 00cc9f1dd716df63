#pragma once
// Run-time errors of the engine and the expression language, and the hook
// through which the application's error handler answers them.

#include "value.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace xbase {

// General error codes the handler treats specially.
enum GenCode : int {
    EG_ARG = 1,      // argument error
    EG_BOUND = 2,    // bound error
    EG_NOVAR = 3,    // unknown variable
    EG_ZERODIV = 5,  // division by zero: result 0, nothing shown
    EG_NUMERR = 6,   // numeric error
    EG_SYNTAX = 7,   // expression syntax
    EG_NOFUNC = 13,  // unknown function
    EG_NOALIAS = 15, // alias not open
    EG_NOFIELD = 16, // unknown field
    EG_CREATE = 20,  // create failed
    EG_OPEN = 21,    // open failed; os code 32 or 5 is a refused shared open
    EG_CORRUPTION = 32,
    EG_DATATYPE = 33, // wrong type
    EG_APPENDLOCK = 40,
    EG_READ = 42,
    EG_WRITE = 43,
};

enum Severity : int { ES_WHOCARES = 0, ES_WARNING = 1, ES_ERROR = 2, ES_CATASTROPHIC = 3 };

/// What the run-time system knows about one error.
struct ErrorRecord {
    int genCode = 0;
    int osCode = 0;
    int severity = ES_ERROR;
    std::string subsystem; // "BASE", "DBFNTX", "TERM" ...; empty shows "???"
    int subCode = 0;       // 0 shows "???"
    std::string description;
    std::string fileName;
    std::string operation;
    std::vector<Value> args;
    bool canRetry = false;
    bool canDefault = false;
};

/// The handler's answer: retry the operation, go on with a default result, or
/// use the given value as the result (division by zero answers 0).
struct ErrorReply {
    enum Kind { Retry, Default, UseValue } kind = Default;
    Value value;
};

using ErrorHook = std::function<ErrorReply(const ErrorRecord&)>;

/// Thrown when no handler is installed, or when the handler tells the failed
/// operation not to continue (an expression that cannot be evaluated).
class Error : public std::runtime_error {
public:
    explicit Error(ErrorRecord rec);
    const ErrorRecord& record() const { return rec_; }

private:
    ErrorRecord rec_;
};

/// Installs the process-wide handler (the previous one is returned).
ErrorHook setErrorHandler(ErrorHook h);

/// Passes the record to the installed handler and returns its answer. Without
/// a handler: division by zero answers 0, refused opens and append locks
/// answer Default, anything else throws Error.
ErrorReply raiseError(const ErrorRecord& rec);

} // namespace xbase
