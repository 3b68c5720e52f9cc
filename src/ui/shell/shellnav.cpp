/*
 * Holds the shell's navigation state: the current tab, a pending search or category, the home undo
 * flag and one back handler per tab. openSection() and openCategory() store the request first and
 * switch the tab second, so whoever reacts to tabChanged() already finds it. Setters signal real
 * changes only. handleBack() asks the current tab's handler, then falls back to the home tab.
 */
#include "ui/shell/shellnav.h"

#include <QQmlEngine>
#include <memory>

namespace zelvo {

namespace {

std::unique_ptr<ShellNav> &shellNavSlot()
{
    static std::unique_ptr<ShellNav> nav;
    return nav;
}

bool isEmptyValue(const QVariant &value)
{
    return !value.isValid() || value.isNull();
}

} // namespace

ShellNav::ShellNav(QObject *parent)
    : QObject(parent)
{
}

ShellNav &ShellNav::instance()
{
    auto &nav = shellNavSlot();
    if (!nav)
        nav.reset(new ShellNav());
    return *nav;
}

void ShellNav::resetInstanceForTest()
{
    shellNavSlot().reset();
}

ShellNav *ShellNav::create(QQmlEngine *, QJSEngine *)
{
    ShellNav *nav = &instance();
    // The static unique_ptr owns the object; without this the QML engine could delete it as well.
    QQmlEngine::setObjectOwnership(nav, QQmlEngine::CppOwnership);
    return nav;
}

void ShellNav::setTab(int tab)
{
    if (tab < 0 || tab >= kTabCount || tab == _tab)
        return;
    _tab = tab;
    Q_EMIT tabChanged();
}

void ShellNav::setPendingQuery(const QVariant &value)
{
    // Null and invalid values both become an invalid QVariant, so clearing twice signals once.
    const QVariant next = isEmptyValue(value) ? QVariant() : value;
    if (next == _pendingQuery)
        return;
    _pendingQuery = next;
    Q_EMIT pendingQueryChanged();
}

void ShellNav::setPendingCategory(const QVariant &value)
{
    const QVariant next = isEmptyValue(value) ? QVariant() : value;
    if (next == _pendingCategory)
        return;
    _pendingCategory = next;
    Q_EMIT pendingCategoryChanged();
}

void ShellNav::setHomeCanUndo(bool on)
{
    if (on == _homeCanUndo)
        return;
    _homeCanUndo = on;
    Q_EMIT homeCanUndoChanged();
}

int ShellNav::tabOfSection(const QString &section)
{
    if (section == QLatin1String("live"))
        return live;
    if (section == QLatin1String("movie") || section == QLatin1String("movies"))
        return movies;
    if (section == QLatin1String("series"))
        return series;
    return -1;
}

void ShellNav::openSection(const QString &section, const QString &query)
{
    const int target = tabOfSection(section);
    if (target < 0)
        return;
    // Both "movie" and "movies" lead to the movies tab, but the stored section is always "movie".
    const QString key = target == movies ? QStringLiteral("movie") : section;
    // An empty query leaves an earlier pending one untouched and just switches the tab.
    if (!query.isEmpty())
        setPendingQuery(QVariantMap{{QStringLiteral("section"), key}, {QStringLiteral("query"), query}});
    setTab(target);
}

void ShellNav::openCategory(const QString &categoryId)
{
    setPendingCategory(
        QVariantMap{{QStringLiteral("section"), QStringLiteral("live")}, {QStringLiteral("category"), categoryId}});
    setTab(live);
}

// A second handler for the same tab replaces the first. The handler is returned even when it is
// not callable and so was not stored.
QJSValue ShellNav::registerBack(int tab, const QJSValue &handler)
{
    if (handler.isCallable())
        _backHandlers.insert(tab, handler);
    return handler;
}

void ShellNav::unregisterBack(int tab, const QJSValue &handler)
{
    const auto it = _backHandlers.constFind(tab);
    // Compared by identity, so a page that unregisters late cannot remove the handler its
    // successor has set for the same tab.
    if (it != _backHandlers.cend() && it->strictlyEquals(handler))
        _backHandlers.remove(tab);
}

bool ShellNav::handleBack()
{
    const auto it = _backHandlers.constFind(_tab);
    if (it != _backHandlers.cend()) {
        // A copy: the handler may unregister itself while it runs.
        QJSValue handler = *it;
        const QJSValue answer = handler.call();
        // A handler that throws counts as not having handled the step, so back still leads home.
        if (!answer.isError() && answer.toBool())
            return true;
    }
    if (_tab != home) {
        setTab(home);
        return true;
    }
    // Already on the home tab with nothing handled: false leaves the step to the caller.
    return false;
}

bool ShellNav::backOnShellRoute()
{
    // When shellMayPop() holds, no handler is asked and the tab stays as it is.
    if (shellMayPop())
        return false;
    return handleBack();
}

} // namespace zelvo
