// The multiview sheets in the real root view under Xvfb: the settings
// page's multiview row opens the real setup chooser through the entry's
// bridge and names the layout in force; the tile options list what a
// channel or a title offers and close with the chosen word.
#include "../settings/settingstestkit.h"
#include "support/testmain.h"
#include "ui/multiview/multiviewbridge.h"

#include <QSignalSpy>

// Its own namespace: the files of a test folder compile together.
namespace tst_multiviewsheets {

using namespace zelvo;

class MultiviewSheetsTest : public test::SettingsViewTest {
    Q_OBJECT

    // The sheet has slid in once the item lies inside the window.
    QQuickItem *settled(const QString &name)
    {
        QQuickItem *found = nullptr;
        const bool in = QTest::qWaitFor([&] {
            found = shownItem(name);
            return found && found->width() > 0 &&
                   found->mapToScene(QPointF(0, found->height())).y() <= _window->height();
        }, 10000);
        if (in)
            QTest::qWait(400);
        return in ? found : nullptr;
    }

private Q_SLOTS:
    void initTestCase() { requireDisplay(); }
    void init() { beginSettingsCase(); }
    void cleanup() { endSettingsCase(); }

    void settingsRowOpensTheRealChooser()
    {
        if (!startSettings())
            QFAIL("the settings page did not come up");
        const QString row = QStringLiteral("settingsMultiview");
        installMultiviewSettingsBridge();
        QTRY_COMPARE(rowText(row, "settingsRowSubtitle"), QStringLiteral("2 screens · Side by side"));
        click(row);
        QVERIFY(settled(QStringLiteral("mvSetup")));
        // Never chosen: no card is selected, not even the stored one.
        QQuickItem *first = settled(QStringLiteral("mvLayoutCard0"));
        QVERIFY(first);
        QVERIFY(!first->property("selected").toBool());
        click(QStringLiteral("mvSetupCount3"));
        QQuickItem *rows = settled(QStringLiteral("mvLayoutCard3"));
        QVERIFY(rows);
        click(rows);
        QTRY_VERIFY(settings().multiviewSetupDone());
        QCOMPARE(settings().multiviewCount(), 3);
        QCOMPARE(settings().multiviewLayout(3), 3);
        QTRY_COMPARE(rowText(row, "settingsRowSubtitle"), QStringLiteral("3 screens · Rows"));
        QTRY_VERIFY(!shownItem(QStringLiteral("mvSetup")));
    }

    void tileOptionsListTheirChoices_data()
    {
        QTest::addColumn<bool>("onDemand");
        QTest::addColumn<bool>("playing");
        QTest::addColumn<QString>("play");
        QTest::newRow("channel") << false << true << QString();
        QTest::newRow("title playing") << true << true << QStringLiteral("Pause");
        QTest::newRow("title paused") << true << false << QStringLiteral("Play");
    }

    void tileOptionsListTheirChoices()
    {
        QFETCH(bool, onDemand);
        QFETCH(bool, playing);
        QFETCH(QString, play);
        if (!startSettings())
            QFAIL("the root view did not come up");
        QString error;
        evaluateInShell(QStringLiteral("AppDialogs.showAppSheet(shell, Qt.createComponent("
                                       "\"qrc:/qt/qml/Zelvo/Multiview/MultiviewTileOptionsSheet.qml\"), "
                                       "{name: \"Loop 1\", onDemand: %1, playing: %2, skip: 10}, v => {})")
                            .arg(onDemand ? "true" : "false", playing ? "true" : "false"),
                        &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QQuickItem *sheet = settled(QStringLiteral("mvTileOptions"));
        QVERIFY(sheet);
        QVERIFY(shownItem(QStringLiteral("mvOptName")));
        QCOMPARE(shownItem(QStringLiteral("mvOptName"))->property("text").toString(), QStringLiteral("Loop 1"));
        for (const char *name : {"mvOptAudio", "mvOptSubs", "mvOptMore"})
            QVERIFY2(shownItem(QString::fromLatin1(name)), name);
        QCOMPARE(shownItem(QStringLiteral("mvOptPlay")) != nullptr, onDemand);
        QCOMPARE(shownItem(QStringLiteral("mvOptBack")) != nullptr, onDemand);
        if (onDemand) {
            QCOMPARE(shownItem(QStringLiteral("mvOptPlay"))->property("text").toString(), play);
            QCOMPARE(shownItem(QStringLiteral("mvOptBack"))->property("text").toString(), QStringLiteral("Back 10 s"));
            QCOMPARE(shownItem(QStringLiteral("mvOptForward"))->property("text").toString(),
                     QStringLiteral("Forward 10 s"));
        }
        QCOMPARE(shownItem(QStringLiteral("mvOptMore"))->property("second").toString(),
                 QStringLiteral("Aspect ratio · Sleep timer · Stream info"));
        QSignalSpy closed(sheet, SIGNAL(closeSheet(QVariant)));
        click(onDemand ? QStringLiteral("mvOptForward") : QStringLiteral("mvOptSubs"));
        QTRY_COMPARE(closed.count(), 1);
        QCOMPARE(closed.first().first().toString(), onDemand ? QStringLiteral("fwd") : QStringLiteral("subs"));
    }
};

ZELVO_TEST_MAIN(MultiviewSheetsTest)

#include "tst_multiviewsheets.moc"
} // namespace tst_multiviewsheets
