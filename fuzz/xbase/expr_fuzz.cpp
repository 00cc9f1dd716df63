// libFuzzer target: the expression compiler and evaluator on arbitrary text.
// Every input must end in a value or an xbase::Error, never a crash or hang.

#include "xbase/error.h"
#include "xbase/expr.h"
#include "xbase/format.h"
#include "xbase/workspace.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// A small table, selected, with a row of every field type and a key
// compiled over it.
xbase::Workspace& workspace() {
    static xbase::Workspace ws;
    static bool ready = false;
    if (!ready) {
        ready = true;
        char dir[] = "/tmp/expr_fuzz_XXXXXX";
        if (!mkdtemp(dir))
            std::abort();
        const std::string path = std::string(dir) + "/BATCHING";
        xbase::Workspace::create(path, {{"ITEM", 'C', 4, 0},
                                        {"DATE", 'D', 8, 0},
                                        {"ACTUAL1", 'N', 10, 2},
                                        {"STAT", 'L', 1, 0},
                                        {"REMARK", 'M', 10, 0}});
        xbase::WorkArea* a = ws.use(path, "BATCHING", xbase::OpenMode::Exclusive);
        if (!a)
            std::abort();
        a->append();
        a->put("ITEM", xbase::Value::text("0001"));
        a->put("DATE", xbase::Value::date(2461387));
        a->put("ACTUAL1", xbase::Value::number(1234.5));
        a->put("STAT", xbase::Value::logical(true));
        a->put("REMARK", xbase::Value::memo("a memo"));
        a->commit();
    }
    return ws;
}

xbase::Environment& environment() {
    static xbase::Environment env(&workspace());
    static bool ready = false;
    if (!ready) {
        ready = true;
        env.setNow([] { return xbase::Now{2461387, 45000.5}; });
        env.variables().set("cSerial", xbase::Value::text("12345678"));
        env.variables().set("nQty", xbase::Value::number(12.5, 10, 2));
        env.variables().setArray("aLine", {xbase::Value::text("a"), xbase::Value::number(2)});
        env.functions().add("ECHO", 0, -1,
                            [](xbase::Args a) { return a.empty() ? xbase::Value() : a[0]; });
        // Settle what can be settled so that evaluation goes on past errors.
        xbase::setErrorHandler([](const xbase::ErrorRecord& r) -> xbase::ErrorReply {
            if (r.canDefault)
                return {xbase::ErrorReply::Default, {}};
            throw xbase::Error(r);
        });
    }
    return env;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    xbase::Environment& env = environment();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (bool exact : {false, true}) {
        env.setExact(exact);
        try {
            const xbase::Value v = xbase::evaluate(text, env);
            (void)xbase::displayText(v);
            (void)xbase::transform(v, "@Z 9,999,999.99");
        } catch (const xbase::Error&) {
        }
    }
    (void)xbase::typeOf(text, env);
    // The same text as a key over the table's record.
    if (xbase::WorkArea* a = env.workspace()->selected()) {
        try {
            const xbase::KeyFunction key = xbase::makeKeyCompiler(env)(std::string(text), *a);
            xbase::Value v;
            key(*a, v);
        } catch (const xbase::Error&) {
        }
    }
    return 0;
}
