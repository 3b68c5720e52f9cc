#pragma once

// What the shell's window tests share: the real root view on the test
// services, its navigator, and scripts run in the shell's own scope.
#include "ui/viewtestkit.h"
#include "app/entry.h"
#include "ui/shell/shellnav.h"
#include "app/startup.h"
#include "data/securestorage.h"
#include "support/testenv.h"
#include "analytics/analyticsconsent.h"

#include <QObject>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>

#include <memory>

namespace zelvo::test {

class ShellViewTest : public QObject {
protected:
    std::unique_ptr<SupportDir> _dir;
    std::unique_ptr<QQmlApplicationEngine> _engine;
    QQuickWindow *_window = nullptr;

    // Fails the whole run without the display of the test services.
    static void requireDisplay()
    {
        const QString missing = missingDisplay();
        if (!missing.isEmpty())
            QFAIL(qPrintable(missing));
    }

    // Every case starts on a fresh support folder, memory secure storage and
    // the start-up's services and navigation state as first used, and fails
    // on any warning.
    void beginCase()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        _dir = std::make_unique<SupportDir>();
        SecureStorage::setInstanceForTest(std::make_unique<MemorySecureStorage>());
        StartUp::resetForTest();
        ShellNav::resetInstanceForTest();
        // The consent is asked in its own tests only.
        AnalyticsConsentGateState::setAskForTest(UsageAnalyticsAsk::none);
    }

    void endCase()
    {
        closeRootView();
        StartUp::resetForTest();
        // Deferred deletions of the view run before the state goes.
        QTest::qWait(20);
        ShellNav::resetInstanceForTest();
        AnalyticsConsentGateState::setAskForTest(std::nullopt);
        _dir.reset();
    }

    // Loads the desktop root view, activates it and waits for the item
    // named ready; false (and the case failed) when any of that fails.
    bool openRootView(const QString &ready)
    {
        _engine = std::make_unique<QQmlApplicationEngine>();
        _window = loadRootView(*_engine, EntryKind::Desktop);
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

    void closeRootView()
    {
        _engine.reset();
        _window = nullptr;
    }

    QQuickItem *item(const QString &name) const { return findItem(_window->contentItem(), name); }
    QQuickItem *stack() const { return item(QStringLiteral("rootNavigator")); }
    int depth() const { return stack()->property("depth").toInt(); }
    QQuickItem *top() const { return stack()->property("currentItem").value<QQuickItem *>(); }
    QString topPage() const { return top() ? top()->objectName() : QString(); }

    // Evaluates script in the context of Shell.qml itself (its id "shell"
    // and imports), taken from an item declared there; the shell's own
    // context is the outer one. error gets the message when it fails.
    QVariant evaluateInShell(const QString &script, QString *error = nullptr) const
    {
        QQmlExpression expression(qmlContext(item(QStringLiteral("shellPages"))), item(QStringLiteral("shell")),
                                  script);
        const QVariant value = expression.evaluate();
        if (error)
            *error = expression.hasError() ? expression.error().toString() : QString();
        return value;
    }
};

} // namespace zelvo::test
