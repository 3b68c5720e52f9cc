// The television's usage-statistics question in the real root view under
// Xvfb, answered with real keys: the welcome page of a first run, the
// dialog of a later run no sooner than 2 s and only while the home page is
// alone on screen and the mini window plays nothing, and what each answer
// stores.
#include "support/testmain.h"
#include "tv/ui/shell/tvshelltestkit.h"
#include "data/settings/settingsstore.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QGuiApplication>

namespace tst_tvconsent {

using namespace zelvo;

namespace {

const QString kPage = QStringLiteral("TvShellTestPage");

} // namespace

class TvConsentTest : public test::TvRootTest {
    Q_OBJECT

    QElapsedTimer _sinceLoad;

    SettingsStore &settings() { return AppState::instance().settings(); }
    bool dialogOpen() { return TvDialogs::instance().openCount() > 0 && shown(QStringLiteral("tvAnalyticsConsentBlock")); }

    void open(const QString &ready)
    {
        _sinceLoad.start();
        openRoot(ready);
    }

    // An answer as the consent record and setting hold it: the record's
    // place, or empty without a record.
    void verifyStored(bool allowed, const QString &via)
    {
        QVERIFY(settings().usageAnalyticsChosen());
        QCOMPARE(settings().usageAnalytics(), allowed);
        const QCborMap record = settings().rawValues().value(QStringLiteral("usageAnalyticsConsent")).toMap();
        if (via.isEmpty()) {
            QVERIFY(record.isEmpty());
            return;
        }
        QCOMPARE(record.value(QStringLiteral("via")).toString(), via);
        QCOMPARE(record.value(QStringLiteral("version")).toString(), QStringLiteral("v3-2026-10-10"));
        const QString at = record.value(QStringLiteral("at")).toString();
        const QDateTime when = QDateTime::fromString(at, Qt::ISODateWithMs);
        QVERIFY2(when.isValid() && at.endsWith(QLatin1Char('Z')), qPrintable(at));
        QVERIFY2(qAbs(when.secsTo(QDateTime::currentDateTimeUtc())) < 30, qPrintable(at));
    }

private Q_SLOTS:
    void initTestCase()
    {
        requireDisplay();
        TvNav::addPage(kPage, QStringLiteral("Zelvo.Tv.Shell"), QStringLiteral("TvHomeStandIn.qml"));
    }
    void init()
    {
        beginCase();
        AnalyticsConsentGateState::setAskForTest(std::nullopt);
    }
    void cleanup() { endCase(); }

    void theWelcomePageAsksOnAFirstRun_data()
    {
        QTest::addColumn<bool>("allow");
        QTest::newRow("Allow") << true;
        QTest::newRow("Don't Allow") << false;
    }

    // No settings yet: the welcome page in the home page's place, Allow
    // focused, Don't Allow to its left; the answer is stored as given on
    // the first run, the home page follows and no dialog comes after it.
    void theWelcomePageAsksOnAFirstRun()
    {
        QFETCH(bool, allow);
        open(QStringLiteral("tvAnalyticsWelcome"));
        QVERIFY(!item(QStringLiteral("tvHomeStandIn")));
        QTRY_COMPARE(focusName(), QStringLiteral("tvAnalyticsConsentAllow"));
        QVERIFY(test::waitFrameSwapped(_window));
        if (!allow) {
            press(Qt::Key_Left);
            QTRY_COMPARE(focusName(), QStringLiteral("tvAnalyticsConsentDeny"));
        }
        press(Qt::Key_Return);
        QTRY_VERIFY(item(QStringLiteral("tvHomeStandIn")));
        QVERIFY(!item(QStringLiteral("tvAnalyticsWelcome")));
        verifyStored(allow, allow ? QStringLiteral("first_run") : QString());
        QTest::qWait(2600);
        QCOMPARE(TvDialogs::instance().openCount(), 0);
    }

    void theDialogAsksOnALaterRun_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("chosen");
        QTest::addColumn<bool>("allow");
        const QString allow = QStringLiteral("tvAnalyticsConsentAllow");
        const QString deny = QStringLiteral("tvAnalyticsConsentDeny");
        QTest::newRow("Allow") << allow << int(Qt::Key_Return) << true << true;
        QTest::newRow("Don't Allow") << deny << int(Qt::Key_Return) << true << false;
        QTest::newRow("Back") << allow << int(Qt::Key_Escape) << false << false;
    }

    // Settings without an answer: the home page, and the dialog once 2 s
    // have passed, Allow focused. An answer is stored as given in the
    // dialog; Back closes it and stores nothing, and it does not come again
    // in this run.
    void theDialogAsksOnALaterRun()
    {
        QFETCH(QString, button);
        QFETCH(int, key);
        QFETCH(bool, chosen);
        QFETCH(bool, allow);
        writeSettings(R"({"theme": "black"})");
        open(QStringLiteral("tvHomeStandIn"));
        QTRY_VERIFY_WITH_TIMEOUT(dialogOpen(), 8000);
        QVERIFY2(_sinceLoad.elapsed() >= 1800, qPrintable(QString::number(_sinceLoad.elapsed())));
        QTRY_COMPARE(focusName(), QStringLiteral("tvAnalyticsConsentAllow"));
        // Laid out, as a frame shows it, before a key moves the focus.
        QVERIFY(test::waitFrameSwapped(_window));
        if (button != focusName()) {
            press(Qt::Key_Left);
            QTRY_COMPARE(focusName(), button);
        }
        press(key);
        QTRY_COMPARE(TvDialogs::instance().openCount(), 0);
        if (chosen) {
            verifyStored(allow, allow ? QStringLiteral("dialog") : QString());
            return;
        }
        QVERIFY(!settings().usageAnalyticsChosen());
        QVERIFY(!settings().rawValues().contains(QStringLiteral("usageAnalyticsConsent")));
        QTest::qWait(2600);
        QCOMPARE(TvDialogs::instance().openCount(), 0);
        QCOMPARE(_leaves, 0);
    }

    // While the mini window plays, and while a page covers the home page,
    // the dialog waits; it comes as soon as neither holds it back.
    void theDialogWaitsForTheHomePageAlone()
    {
        bool playing = true;
        TvShell::instance().miniPlayingHook = [&playing] { return playing; };
        writeSettings(R"({"theme": "black"})");
        open(QStringLiteral("tvHomeStandIn"));
        QTest::qWait(2600);
        QVERIFY(!dialogOpen());
        QVERIFY(TvNav::instance().push(top(), kPage, {{QStringLiteral("objectName"), QStringLiteral("cover")}}));
        playing = false;
        TvShell::instance().notifyMini();
        QTest::qWait(500);
        QVERIFY(!dialogOpen());
        press(Qt::Key_Escape);
        QCOMPARE(depth(), 1);
        QTRY_VERIFY(dialogOpen());
    }
};

ZELVO_TEST_FUNCTION(tst_tvconsent)(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    prepareProcess(app);
    TvConsentTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tvconsent.moc"
} // namespace tst_tvconsent
