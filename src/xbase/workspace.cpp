/*
 * Implements Workspace over an AreaSet that holds the open areas, the selected area, the netErr
 * flag, the today function and the key compiler. use opens the .dbf through DbfFile, turns its
 * open result into either the netErr flag or a reported error, and appends a new Area that becomes
 * the selected one. close has every area forget the one being closed before destroying it, so
 * relations do not point at a freed area. The name-based get and put on WorkArea look up the field
 * and report EG_NOFIELD when it is absent.
 */
#include "workspace.h"

#include "area.h"

#include <utility>

namespace xbase {

using detail::Area;
using detail::AreaSet;
using detail::baseName;
using detail::report;
using detail::sameName;
using detail::upper;

// Impl is the AreaSet itself, which keeps that type out of the public header.
struct Workspace::Impl : AreaSet {};

Value WorkArea::get(std::string_view name) const {
    const int i = fieldIndex(name);
    if (i < 0) {
        report(EG_NOFIELD, path(), "no such field: " + std::string(name));
        // When report returns, the caller gets a nil Value.
        return {};
    }
    return get(i);
}

void WorkArea::put(std::string_view name, const Value& v) {
    const int i = fieldIndex(name);
    if (i < 0) {
        report(EG_NOFIELD, path(), "no such field: " + std::string(name));
        return;
    }
    put(i, v);
}

Workspace::Workspace() : d(std::make_unique<Impl>()) {}
Workspace::~Workspace() {
    closeAll();
}

WorkArea* Workspace::use(const std::string& path, const std::string& alias, OpenMode mode) {
    // The default alias is the path's base name in upper case.
    const std::string name = alias.empty() ? upper(baseName(path)) : alias;
    // A duplicate alias is reported as an error rather than treated as a refused open, so netErr
    // keeps its previous value.
    if (isOpen(name)) {
        report(EG_OPEN, path, "alias already in use: " + name);
        return nullptr;
    }
    auto dbf = std::make_unique<DbfFile>();
    // The DbfFile keeps a pointer to the workspace's today member, so a later setToday also
    // reaches tables that are already open.
    dbf->setToday(&d->today);
    std::string why;
    switch (dbf->open(path, mode == OpenMode::Exclusive, why)) {
    case DbfFile::OpenResult::Ok:
        break;
    // A refused open sets only netErr; nothing is reported.
    case DbfFile::OpenResult::Refused:
        d->netErr = true;
        return nullptr;
    case DbfFile::OpenResult::Missing:
        report(EG_OPEN, dbf->fileName(), why, 2, false);
        return nullptr;
    case DbfFile::OpenResult::Damaged:
        report(EG_CORRUPTION, dbf->fileName(), why);
        return nullptr;
    }
    // Success clears netErr, so the flag reflects the most recent use.
    d->netErr = false;
    d->areas.push_back(std::make_unique<Area>(*d, name, path, std::move(dbf)));
    d->selected = d->areas.back().get();
    return d->selected;
}

bool Workspace::netErr() const {
    return d->netErr;
}
void Workspace::setNetErr(bool e) {
    d->netErr = e;
}

void Workspace::close(const std::string& alias) {
    WorkArea* a = area(alias);
    if (!a)
        return;
    // Every area, the closing one included, drops its references to the closing area before that
    // area is destroyed.
    for (auto& other : d->areas)
        static_cast<Area*>(other.get())->forget(a);
    if (d->selected == a)
        d->selected = nullptr;
    // Erasing the owning unique_ptr destroys the area.
    std::erase_if(d->areas, [&](const auto& p) { return p.get() == a; });
}

void Workspace::closeAll() {
    // Relations are cleared on every area before any area is destroyed.
    for (auto& a : d->areas)
        a->clearRelations();
    d->areas.clear();
    d->selected = nullptr;
}

bool Workspace::select(const std::string& alias) {
    WorkArea* a = area(alias);
    // An unknown alias leaves the current selection as it is.
    if (a)
        d->selected = a;
    return a != nullptr;
}

bool Workspace::isOpen(const std::string& alias) const {
    return area(alias) != nullptr;
}

WorkArea* Workspace::area(const std::string& alias) const {
    // The first area whose alias matches ignoring case wins.
    for (const auto& a : d->areas)
        if (sameName(a->alias(), alias))
            return a.get();
    return nullptr;
}

WorkArea* Workspace::selected() const {
    return d->selected;
}

std::vector<WorkArea*> Workspace::areas() const {
    std::vector<WorkArea*> r;
    for (const auto& a : d->areas)
        r.push_back(a.get());
    return r;
}

void Workspace::commitAll() {
    for (auto& a : d->areas)
        a->commit();
}

void Workspace::unlockAll() {
    for (auto& a : d->areas)
        a->unlockAll();
}

void Workspace::create(const std::string& path, const std::vector<FieldDef>& fields,
                       const TodayFunction& today) {
    std::string why;
    // Creating a table does not touch any open area; a failure is reported against the .dbf file
    // name.
    if (!DbfFile::create(path, fields, why, today))
        report(EG_CREATE, path + ".dbf", why, 0, false);
}

void Workspace::setToday(TodayFunction today) {
    d->today = std::move(today);
}

void Workspace::setKeyCompiler(KeyCompiler c) {
    d->compiler = std::move(c);
}

const KeyCompiler& Workspace::keyCompiler() const {
    return d->compiler;
}

} // namespace xbase
