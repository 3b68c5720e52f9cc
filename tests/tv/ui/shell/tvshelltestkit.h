#pragma once

// What the television root's window tests share: the real root view
// (TvMain.qml through the entry) on a fresh support folder, memory secure
// storage and the process-wide navigation, with real keys.
#include "ui/viewtestkit.h"
#include "analytics/analyticsconsent.h"
#include "app/entry.h"
#include "app/startup.h"
#include "data/securestorage.h"
#include "state/appstate.h"
#include "support/testenv.h"
#include "tv/ui/kit/dialogs/tvdialogs.h"
#include "tv/ui/kit/dialogs/tvmessenger.h"
#include "tv/ui/shell/tvnav.h"
#include "tv/ui/shell/tvshell.h"

#include <QCoroTask>
#include <QFile>
#include <QObject>
#include <QQmlApplicationEngine>
#include <QRegularExpression>
#include <QTest>

#include <memory>

namespace zelvo::test {

class TvRootTest : public QObject {
protected:
    std::unique_ptr<SupportDir> _dir;
    std::unique_ptr<QQmlApplicationEngine> _engine;
    QQuickWindow *_window = nullptr;
    int _leaves = 0;

    static void requireDisplay()
    {
        const QString missing = missingDisplay();
        if (!missing.isEmpty())
            QFAIL(qPrintable(missing));
    }

    void beginCase()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        _dir = std::make_unique<SupportDir>();
        SecureStorage::setInstanceForTest(std::make_unique<MemorySecureStorage>());
        StartUp::resetForTest();
        _leaves = 0;
        TvShell::instance().leaveHook = [this] { ++_leaves; };
        TvShell::instance().miniPlayingHook = nullptr;
        // The consent is asked in its own tests only.
        AnalyticsConsentGateState::setAskForTest(UsageAnalyticsAsk::none);
    }

    void endCase()
    {
        _engine.reset();
        _window = nullptr;
        TvNav::instance().resetForTest();
        TvMessenger::instance().resetForTest();
        StartUp::resetForTest();
        // Deferred deletions of the view run before the state goes.
        QTest::qWait(20);
        TvShell::instance().leaveHook = nullptr;
        TvShell::instance().miniPlayingHook = nullptr;
        AnalyticsConsentGateState::setAskForTest(std::nullopt);
        _dir.reset();
    }

    void writeSettings(const QByteArray &json)
    {
        QFile file(_dir->file(QStringLiteral("settings.json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(json);
    }

    // The root view, active, once the item named ready is there; with
    // settings the settings file is read first, as the start-up does.
    bool openRoot(const QString &ready, bool withSettings = true)
    {
        if (withSettings)
            QCoro::waitFor(AppState::instance().initSettings());
        _engine = std::make_unique<QQmlApplicationEngine>();
        _window = loadRootView(*_engine, EntryKind::Television);
        if (!_window) {
            QTest::qFail("the root view did not load", __FILE__, __LINE__);
            return false;
        }
        _window->requestActivate();
        if (!QTest::qWaitForWindowActive(_window)) {
            QTest::qFail("the root view was not activated", __FILE__, __LINE__);
            return false;
        }
        if (!QTest::qWaitFor([&] { return item(ready) != nullptr; })) {
            QTest::qFail(qPrintable(ready + QStringLiteral(" never appeared")), __FILE__, __LINE__);
            return false;
        }
        return true;
    }

    QQuickItem *item(const QString &name) const { return findItem(_window->contentItem(), name); }
    QQuickItem *shown(const QString &name) const
    {
        QQuickItem *found = item(name);
        return found && found->isVisible() ? found : nullptr;
    }
    QQuickItem *navigator() const { return TvNav::instance().rootNavigator(); }
    int depth() const { return navigator()->property("depth").toInt(); }
    QQuickItem *top() const { return navigator()->property("currentItem").value<QQuickItem *>(); }
    QString focusName() const
    {
        QQuickItem *focused = _window->activeFocusItem();
        return focused ? focused->objectName() : QString();
    }
    int changes() { return TvNav::instance().routeObserver()->changes(); }

    void press(int key) { QTest::keyClick(_window, Qt::Key(key)); }
};

} // namespace zelvo::test
