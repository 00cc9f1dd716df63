// The handler's link to the session, kept apart so that the handler itself
// does not need the table engine.
#include "data/session.h"
#include "shell/errorhandler.h"

namespace bp {

// Builds one AreaFacts per work area in the workspace's order, numbering them from 1 and marking
// the selected area; an index with an empty name is listed under its 1-based position, so an
// unnamed second index shows as "2".
std::vector<AreaFacts> areaFacts(Session& session) {
    std::vector<AreaFacts> out;
    auto& ws = session.workspace();
    const xbase::WorkArea* current = ws.selected();
    int number = 0;
    for (xbase::WorkArea* a : ws.areas()) {
        AreaFacts f;
        f.number = ++number;
        f.current = a == current;
        f.alias = a->alias();
        f.recNo = a->recNo();
        f.recCount = a->recCount();
        f.bof = a->bof();
        f.eof = a->eof();
        for (int i = 1; i <= a->indexCount(); ++i) {
            const std::string name = a->indexName(i);
            f.indexes.push_back(
                {a->indexKey(i), name.empty() ? std::to_string(i) : name, a->order() == i});
        }
        for (const auto& r : a->relations())
            f.relations.push_back({r.expression, r.childAlias});
        out.push_back(std::move(f));
    }
    return out;
}

void ErrorHandler::attachSession(Session& session) {
    // Both closures hold the session by reference, so the session must outlive every later call of
    // setNetErr_ or areas_.
    setNetErr_ = [&session] { session.workspace().setNetErr(true); };
    areas_ = [&session] { return areaFacts(session); };
}

} // namespace bp
