#pragma once

#include <QString>
#include <QUrl>

namespace zelvo {

// Where each page lives: a page name ("DevicesScreen") → its QML module and
// file. The shell opens pages by name without knowing the areas above it;
// the entry point fills the table once for the whole program.
class PageRegistry {
public:
    // `file` defaults to "<name>.qml". A second entry for a name replaces
    // the first.
    static void add(const QString &name, const QString &module, const QString &file = {});
    // "qrc:/qt/qml/<module as a path>/<file>"; empty for an unknown name.
    static QUrl url(const QString &name);
    static bool contains(const QString &name);
};

} // namespace zelvo
