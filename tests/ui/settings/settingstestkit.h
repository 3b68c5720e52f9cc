#pragma once
// What the settings section tests share: the real root view on the test
// services with the settings page shown, rows scrolled into view and
// clicked for real, and the settings file read back from disk.
#include "ui/shell/shelltestkit.h"
#include "app/startup.h"
#include "data/settings/settingsstore.h"
#include "state/appstate.h"
#include "ui/settings/settingshooks.h"

#include <QCoroTask>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

namespace zelvo::test {

class SettingsViewTest : public ShellViewTest {
protected:
    SettingsStore &settings() const { return AppState::instance().settings(); }

    void beginSettingsCase()
    {
        beginCase();
        SettingsHooks::resetForTest();
    }
    void endSettingsCase()
    {
        endCase();
        SettingsHooks::resetForTest();
    }

    // The services, then the root view with the settings page in the wide
    // shell. Returns false (the case failed) when it did not come up.
    bool startSettings()
    {
        QCoro::waitFor(StartUp::_services());
        settings().setAutoRefreshOnOpen(false);
        if (!openRootView(QStringLiteral("shellRail")))
            return false;
        _window->resize(1280, 900);
        ShellNav::instance().setTab(5);
        return QTest::qWaitFor([this] {
            QQuickItem *page = item(QStringLiteral("settingsScreen"));
            return page && page->isVisible();
        });
    }

    // Scrolls the lists that hold the item (innermost first) so that it
    // shows in the window.
    void reveal(QQuickItem *target)
    {
        for (QQuickItem *list = target ? target->parentItem() : nullptr; list; list = list->parentItem()) {
            if (!list->inherits("QQuickFlickable"))
                continue;
            const qreal y = list->property("contentY").toReal() + target->mapToItem(list, QPointF(0, 0)).y();
            const qreal most = qMax(0.0, list->property("contentHeight").toReal() - list->height());
            list->setProperty("contentY", qBound(0.0, y - 120, most));
        }
    }

    void nextFrame()
    {
        QVERIFY(test::waitFrameSwapped(_window));
    }

    void click(QQuickItem *target)
    {
        QVERIFY(target && target->isVisible());
        // Positioners lay out at the next frame: scroll after it, click
        // after the next. A popup closing meanwhile takes its items along.
        QPointer<QQuickItem> guard(target);
        nextFrame();
        QVERIFY(guard);
        reveal(target);
        nextFrame();
        QVERIFY(guard && target->isVisible());
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(_window, Qt::LeftButton, {}, centre.toPoint());
    }
    // By name, the visible one (popups that are going are not).
    void click(const QString &name)
    {
        QTRY_VERIFY2(shownItem(name), qPrintable(name));
        click(shownItem(name));
    }
    // A part (by name) of a row (by name).
    void click(const QString &row, const QString &part) { click(findItem(item(row), part)); }

    // The visible item of that name, anywhere in the window (popups too).
    QQuickItem *shownItem(const QString &name) const { return visibleItem(_window->contentItem(), name); }
    static QQuickItem *visibleItem(QQuickItem *from, const QString &name)
    {
        if (!from || !from->isVisible())
            return nullptr;
        if (from->objectName() == name)
            return from;
        const auto children = from->childItems();
        for (QQuickItem *child : children) {
            if (QQuickItem *found = visibleItem(child, name))
                return found;
        }
        return nullptr;
    }

    QString rowText(const QString &row, const char *part) const
    {
        QQuickItem *found = findItem(item(row), QString::fromLatin1(part));
        return found && found->isVisible() ? found->property("text").toString() : QString();
    }
    bool checked(const QString &row) const { return item(row)->property("checked").toBool(); }

    void type(const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClick(_window, c.toLatin1());
    }

    // The settings file as written after the pending save.
    QJsonObject file()
    {
        QCoro::waitFor(settings().flush());
        QFile f(_dir->file(QStringLiteral("settings.json")));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(f.readAll()).object();
    }
};

} // namespace zelvo::test
