#pragma once

#include <QHash>
#include <QJSValue>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace zelvo {

// The process-wide navigation state of the desktop shell: the section in
// front, a search or category handed from one section to another, one back
// handler per section, and whether Home has a search to undo. Every screen
// may read and change it; it outlives the shell.
//
// Tabs: 0 Home, 1 Live, 2 Movies, 3 Series, 4 My List, 5 Settings,
// 6 Home Media. A handed-over search or category is a map {section, query}
// or {section, category} with the section key ("live", "movie", "series"),
// or null when none waits; the page that takes it sets it back to null.
class ShellNav : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int tab READ tab WRITE setTab NOTIFY tabChanged)
    Q_PROPERTY(QVariant pendingQuery READ pendingQuery WRITE setPendingQuery NOTIFY pendingQueryChanged)
    Q_PROPERTY(QVariant pendingCategory READ pendingCategory WRITE setPendingCategory
                   NOTIFY pendingCategoryChanged)
    Q_PROPERTY(bool homeCanUndo READ homeCanUndo WRITE setHomeCanUndo NOTIFY homeCanUndoChanged)
public:
    static constexpr int kTabCount = 7;
    enum Tab { home = 0, live = 1, movies = 2, series = 3, myList = 4, settings = 5, homeMedia = 6 };

    static ShellNav &instance();
    // Tests: the next instance() makes a fresh one (handlers of a gone
    // engine must not survive).
    static void resetInstanceForTest();
    static ShellNav *create(QQmlEngine *, QJSEngine *);

    int tab() const { return _tab; }
    void setTab(int tab);
    QVariant pendingQuery() const { return _pendingQuery; }
    void setPendingQuery(const QVariant &value);
    QVariant pendingCategory() const { return _pendingCategory; }
    void setPendingCategory(const QVariant &value);
    bool homeCanUndo() const { return _homeCanUndo; }
    void setHomeCanUndo(bool on);

    // Hands a search to a browse section ("live", "movie" or "series")
    // when the query is not empty, then shows that section.
    Q_INVOKABLE void openSection(const QString &section, const QString &query = QString());
    // Asks the Live section to open a category.
    Q_INVOKABLE void openCategory(const QString &categoryId);

    // A handler takes no arguments and answers true when it consumed the
    // back step. Registering replaces the tab's earlier handler.
    Q_INVOKABLE QJSValue registerBack(int tab, const QJSValue &handler);
    // Only when the stored handler is this one: a page registered later
    // keeps its own.
    Q_INVOKABLE void unregisterBack(int tab, const QJSValue &handler);
    Q_INVOKABLE bool hasBackHandler(int tab) const { return _backHandlers.contains(tab); }

    // The tab's handler, else Home; true when the step was consumed.
    Q_INVOKABLE bool handleBack();
    // The shell's route may be left only from Home with nothing to undo.
    bool shellMayPop() const { return _tab == home && !_homeCanUndo; }
    // A back step that reached the shell's route: unless the route may pop
    // (left to the platform), the shell's back handling; true when taken.
    Q_INVOKABLE bool backOnShellRoute();

    // Tab of a section key; -1 for an unknown key.
    static int tabOfSection(const QString &section);

Q_SIGNALS:
    void tabChanged();
    void pendingQueryChanged();
    void pendingCategoryChanged();
    void homeCanUndoChanged();

private:
    explicit ShellNav(QObject *parent = nullptr);

    int _tab = home;
    QVariant _pendingQuery;
    QVariant _pendingCategory;
    bool _homeCanUndo = false;
    QHash<int, QJSValue> _backHandlers;
};

} // namespace zelvo
