// The multiview page in the real root view under Xvfb: it loads without QML
// warnings, asks for the setup on its first empty open, stores the card
// chosen there, takes the tile count from the top bar and leaves on Escape.
#include "ui/shell/shelltestkit.h"
#include "app/startup.h"
#include "data/settings/settingsstore.h"
#include "state/appstate.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QTest>

using namespace zelvo;

class MultiviewPageTest : public test::ShellViewTest {
    Q_OBJECT

    void click(QQuickItem *target)
    {
        QVERIFY(target && target->isVisible());
        QSignalSpy frame(_window, &QQuickWindow::frameSwapped);
        _window->requestUpdate();
        QTRY_VERIFY(frame.count() > 0);
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(_window, Qt::LeftButton, {}, centre.toPoint());
    }

private Q_SLOTS:
    void initTestCase() { requireDisplay(); }
    void init() { beginCase(); }
    void cleanup() { endCase(); }

    void setupOnFirstOpenThenCountAndLeave()
    {
        SecureStorage::setInstanceForTest(std::make_unique<MemorySecureStorage>());
        QCoro::waitFor(StartUp::_services());
        openRootView(QStringLiteral("shellRail"));
        SettingsStore &settings = AppState::instance().settings();
        QString error;
        evaluateInShell(QStringLiteral("Nav.push(shell, \"MultiviewScreen\", {})"), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QTRY_COMPARE(topPage(), QStringLiteral("multiviewScreen"));
        // Never chosen before: the chooser opens by itself, nothing selected.
        QTRY_VERIFY(item(QStringLiteral("mvSetup")) != nullptr);
        QQuickItem *card = nullptr;
        QTRY_VERIFY((card = item(QStringLiteral("mvLayoutCard1"))) != nullptr);
        // The sheet has slid in once the card lies inside the window.
        QTRY_VERIFY(card->isVisible() && card->width() > 0 &&
                    card->mapToScene(QPointF(0, card->height())).y() <= _window->height());
        QTest::qWait(400);
        QVERIFY(!card->property("selected").toBool());
        click(card);
        QTRY_VERIFY(settings.multiviewSetupDone());
        QCOMPARE(settings.multiviewLayout(2), 1);
        QCOMPARE(settings.multiviewCount(), 2);

        QTRY_VERIFY(!item(QStringLiteral("mvSetup")) || !item(QStringLiteral("mvSetup"))->isVisible());
        QTest::qWait(400);
        click(item(QStringLiteral("mvCount3")));
        QTRY_COMPARE(settings.multiviewCount(), 3);
        QTRY_VERIFY(item(QStringLiteral("tile2")) != nullptr);

        // A divider drag with the mouse writes its ratios only when it ends.
        QQuickItem *handle = nullptr;
        QTRY_VERIFY((handle = item(QStringLiteral("mvHandle0"))) != nullptr && handle->isVisible());
        QSignalSpy written(&settings, &SettingsStore::changed);
        const QPoint from = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint();
        QTest::mousePress(_window, Qt::LeftButton, {}, from);
        for (int step = 1; step <= 10; ++step)
            QTest::mouseMove(_window, from + QPoint(step * 8, 0), 10);
        QCOMPARE(written.count(), 0);
        QTest::mouseRelease(_window, Qt::LeftButton, {}, from + QPoint(80, 0));
        QTRY_VERIFY(written.count() > 0);
        const auto a = settings.multiviewRatio(3, QStringLiteral("bigLeft"));
        QVERIFY(a.has_value());
        QVERIFY2(*a > 0.7 && *a <= 0.8, qPrintable(QString::number(*a)));
        QVERIFY(!settings.multiviewRatio(3, QStringLiteral("bigLeft"), 2).has_value());

        _window->requestActivate();
        QTRY_VERIFY(top()->hasActiveFocus());
        // Enter on the empty sound tile opens the picker; without an account
        // it offers only its close actions.
        _window->requestActivate();
        top()->forceActiveFocus();
        QTRY_VERIFY(top()->hasActiveFocus());
        QTest::keyClick(_window, Qt::Key_Return);
        QQuickItem *close = nullptr;
        QTRY_VERIFY((close = item(QStringLiteral("mvPickerClose"))) != nullptr && close->isVisible());
        QTest::qWait(300);
        click(close);
        QTRY_VERIFY(!close->isVisible());
        QTest::qWait(300);
        _window->requestActivate();
        top()->forceActiveFocus();
        QTRY_VERIFY(top()->hasActiveFocus());
        QTest::keyClick(_window, Qt::Key_Escape);
        QTRY_VERIFY(topPage() != QStringLiteral("multiviewScreen"));
    }
};

QTEST_MAIN(MultiviewPageTest)
#include "tst_multiviewpage.moc"
