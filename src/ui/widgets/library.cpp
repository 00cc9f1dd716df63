#include "ui/widgets/library.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace bp {

QString findNoCase(const QString& dir, const QString& name) {
    const QDir d(dir);
    if (name.isEmpty() || !d.exists())
        return {};
    if (QFileInfo::exists(d.filePath(name)))
        return QDir::cleanPath(d.absoluteFilePath(name));
    const QStringList entries = d.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& e : entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return QDir::cleanPath(d.absoluteFilePath(e));
    return {};
}

namespace {

// Library folders in the order they are tried.
QStringList libraryDirs() {
    QStringList dirs;
    const QString here = findNoCase(QDir::currentPath(), u"library"_s);
    if (!here.isEmpty() && QFileInfo(here).isDir())
        dirs << here;
    QStringList fallbacks;
    if (QCoreApplication::instance()) {
        const QString exe = QCoreApplication::applicationDirPath();
        fallbacks << exe + u"/library"_s << exe + u"/../share/blendplant/library"_s;
    }
#ifdef BP_SOURCE_LIBRARY
    fallbacks << QString::fromUtf8(BP_SOURCE_LIBRARY);
#endif
    for (const QString& f : std::as_const(fallbacks)) {
        const QFileInfo fi(f);
        if (fi.isDir() && !dirs.contains(QDir::cleanPath(fi.absoluteFilePath())))
            dirs << QDir::cleanPath(fi.absoluteFilePath());
    }
    return dirs;
}

} // namespace

QString libraryDir() {
    const QStringList dirs = libraryDirs();
    return dirs.isEmpty() ? QString() : dirs.first();
}

QString libraryFile(QStringView name) {
    QString n = name.toString();
    n.replace(u'\\', u'/');
    // Only the file name counts: the folder is always the library.
    const qsizetype slash = n.lastIndexOf(u'/');
    if (slash >= 0)
        n = n.mid(slash + 1);
    // A picture missing from the installation's own folder is taken from the
    // next folder that has it.
    for (const QString& dir : libraryDirs()) {
        const QString f = findNoCase(dir, n);
        if (!f.isEmpty())
            return f;
    }
    return {};
}

} // namespace bp
