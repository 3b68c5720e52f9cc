// The usage-statistics consent in the real root view under Xvfb, with real
// clicks: the welcome page of a first run and what its answer stores, the
// dialog of a later run no sooner than 2 s, held back while a page covers
// the shell or a player screen is open, and the welcome page's two
// layouts.
#include "support/testmain.h"
#include "ui/shell/shelltestkit.h"
#include "app/startup.h"
#include "data/securestorage.h"
#include "data/settings/settingsstore.h"
#include "features/adult/adultlock.h"
#include "core/pbkdf2.h"
#include "player/slots/openplaybacks.h"
#include "state/appstate.h"
#include "support/testenv.h"
#include "analytics/analyticsconsent.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// Its own namespace: the files of a test folder compile together.
namespace tst_consentgate {

using namespace zelvo;

namespace {

// A player screen as the registry sees it.
class FakePlayback : public OpenPlayback {
public:
    bool closeNow(bool) override { return false; }
    bool playsAdult() const override { return false; }
    void pauseForGate() override {}
};

} // namespace

class ConsentGateTest : public test::ShellViewTest {
    Q_OBJECT

    QElapsedTimer _sinceLoad;

    // A later run: settings that hold something, but no answer.
    void writeSettings(const QByteArray &json = R"({"theme": "black"})")
    {
        QFile file(_dir->file(QStringLiteral("settings.json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(json);
    }

    void start(const QString &ready)
    {
        QCoro::waitFor(StartUp::_services());
        AppState::instance().settings().setAutoRefreshOnOpen(false);
        _sinceLoad.start();
        openRootView(ready);
    }

    SettingsStore &settings() { return AppState::instance().settings(); }

    QObject *dialog() const
    {
        return _window->contentItem()->findChild<QObject *>(QStringLiteral("analyticsConsentDialog"));
    }
    bool dialogOpen() const { return dialog() && dialog()->property("opened").toBool(); }

    void click(QQuickItem *target)
    {
        QVERIFY(target && target->isVisible());
        QVERIFY(test::waitFrameSwapped(_window));
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(_window, Qt::LeftButton, {}, centre.toPoint());
    }

    void run(const QString &script)
    {
        QString error;
        evaluateInShell(script, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

private Q_SLOTS:
    void initTestCase() { requireDisplay(); }
    void init()
    {
        beginCase();
        AnalyticsConsentGateState::setAskForTest(std::nullopt);
    }
    void cleanup()
    {
        OpenPlaybacks::resetForTest();
        endCase();
    }

    // No settings file: the welcome page instead of the shell; "Allow"
    // stores the consent given on the first run, the shell follows, and no
    // dialog comes after it.
    void firstRunAsksOnTheWelcomePage()
    {
        start(QStringLiteral("analyticsWelcome"));
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!item(QStringLiteral("shell")));
        QCOMPARE(test::findItem(item(QStringLiteral("analyticsWelcome")), QStringLiteral("analyticsConsentHeading"))
                     ->property("text").toString(),
                 QStringLiteral("Help us improve the app"));
        click(item(QStringLiteral("analyticsConsentAllow")));
        QTRY_VERIFY(item(QStringLiteral("shellRail")));
        QVERIFY(!item(QStringLiteral("analyticsWelcome")));
        QVERIFY(settings().usageAnalytics());
        const QCborMap consent = settings().rawValues().value(QStringLiteral("usageAnalyticsConsent")).toMap();
        QCOMPARE(consent.value(QStringLiteral("via")).toString(), QStringLiteral("first_run"));
        QCOMPARE(consent.value(QStringLiteral("version")).toString(), QStringLiteral("v3-2026-10-10"));
        QVERIFY(QDateTime::fromString(consent.value(QStringLiteral("at")).toString(), Qt::ISODateWithMs).isValid());
        QTest::qWait(2600);
        QVERIFY(!dialog());
    }

    // A later run without an answer: the shell, and the dialog once 2 s
    // have passed; neither Escape nor a press outside closes it, and
    // "Don't Allow" stores a refusal without a consent record.
    void laterRunAsksInADialog()
    {
        writeSettings();
        start(QStringLiteral("shellRail"));
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!item(QStringLiteral("analyticsWelcome")));
        QTRY_VERIFY_WITH_TIMEOUT(dialogOpen(), 8000);
        QVERIFY2(_sinceLoad.elapsed() >= 1800, qPrintable(QString::number(_sinceLoad.elapsed())));
        QVERIFY(!item(QStringLiteral("analyticsConsentHeading"))->isVisible());

        QTest::keyClick(_window, Qt::Key_Escape);
        QTest::mouseClick(_window, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::qWait(100);
        QVERIFY(dialogOpen());
        click(item(QStringLiteral("analyticsConsentDeny")));
        QTRY_VERIFY(!dialog());
        QVERIFY(settings().usageAnalyticsChosen());
        QVERIFY(!settings().usageAnalytics());
        QVERIFY(!settings().rawValues().contains(QStringLiteral("usageAnalyticsConsent")));
    }

    // A page over the shell holds the dialog back until it is popped.
    void aCoveringPageDelaysTheDialog()
    {
        writeSettings();
        start(QStringLiteral("shellRail"));
        if (QTest::currentTestFailed())
            return;
        run(QStringLiteral("Nav.push(shell, 'DevicesScreen')"));
        QTRY_COMPARE(topPage(), QStringLiteral("devicesScreen"));
        QTest::qWait(3000);
        QVERIFY(!dialog());
        run(QStringLiteral("Nav.navigatorOf(shell).pop()"));
        QTRY_VERIFY(dialogOpen());
    }

    // An open player screen holds it back until the screen leaves.
    void anOpenPlayerDelaysTheDialog()
    {
        writeSettings();
        FakePlayback player;
        start(QStringLiteral("shellRail"));
        if (QTest::currentTestFailed())
            return;
        OpenPlaybacks::add(&player);
        QTest::qWait(3000);
        QVERIFY(!dialog());
        OpenPlaybacks::remove(&player);
        QTRY_VERIFY(dialogOpen());
    }

    // With the launch PIN asked for at start, the application and its gate
    // are made once the PIN is right: the 2 s count from then.
    void theDelayStartsAfterTheLaunchPin()
    {
        auto storage = std::make_unique<MemorySecureStorage>();
        const QString salt = QStringLiteral("00112233445566778899aabbccddeeff");
        const QJsonObject record{{QStringLiteral("salt"), salt},
                                 {QStringLiteral("hash"), pbkdf2Hex(QStringLiteral("1234"), salt, 10000)},
                                 {QStringLiteral("rounds"), 10000}};
        storage->values.insert(QString(AdultLock::storageKey),
                               QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact)));
        SecureStorage::setInstanceForTest(std::move(storage));
        writeSettings(R"({"adultPinSet": true, "adultPinAtLaunch": true})");
        start(QStringLiteral("adultPinField"));
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY(item(QStringLiteral("adultPinField"))->hasActiveFocus());
        QTest::qWait(2500);
        QVERIFY(!dialog());
        for (const char c : {'1', '2', '3', '4'})
            QTest::keyClick(_window, c);
        QTest::keyClick(_window, Qt::Key_Return);
        QTRY_VERIFY(item(QStringLiteral("shellRail")));
        QElapsedTimer sinceShell;
        sinceShell.start();
        QTRY_VERIFY_WITH_TIMEOUT(dialogOpen(), 8000);
        QVERIFY2(sinceShell.elapsed() >= 1500, qPrintable(QString::number(sinceShell.elapsed())));
    }

    // Below 720 wide the head stands above the card; from 720 on beside it.
    void welcomeLayout_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("sideBySide");
        QTest::newRow("700") << 700 << false;
        QTest::newRow("720") << 720 << true;
        QTest::newRow("1280") << 1280 << true;
    }

    void welcomeLayout()
    {
        QFETCH(int, width);
        QFETCH(bool, sideBySide);
        start(QStringLiteral("analyticsWelcome"));
        if (QTest::currentTestFailed())
            return;
        _window->resize(width, _window->height());
        QTRY_COMPARE(item(QStringLiteral("analyticsWelcome"))->width(), qreal(width));
        QQuickItem *head = item(QStringLiteral("analyticsWelcomeHead"));
        QQuickItem *card = item(QStringLiteral("analyticsWelcomeCard"));
        QTRY_COMPARE(head->width(), card->width());
        // Positions settle at the next polish.
        const auto laidOut = [&] {
            const QRectF headAt = head->mapRectToScene(head->boundingRect());
            const QRectF cardAt = card->mapRectToScene(card->boundingRect());
            if (sideBySide)
                return qFuzzyCompare(cardAt.left() - headAt.right(), 24.0) && headAt.width() * 2 + 24 <= 960;
            return cardAt.top() >= headAt.bottom() && headAt.width() <= 520 && qFuzzyCompare(cardAt.left(), headAt.left());
        };
        QTRY_VERIFY(laidOut());
        // The answers stay within 520 at the bottom.
        QQuickItem *allow = item(QStringLiteral("analyticsConsentAllow"));
        QQuickItem *deny = item(QStringLiteral("analyticsConsentDeny"));
        QCOMPARE(allow->width(), deny->width());
        QVERIFY(allow->mapToScene(QPointF(allow->width(), 0)).x() - deny->mapToScene(QPointF(0, 0)).x() <= 520);
        QVERIFY(deny->mapToScene(QPointF(0, 0)).x() < allow->mapToScene(QPointF(0, 0)).x());
    }
};

ZELVO_TEST_MAIN(ConsentGateTest)

#include "tst_consentgate.moc"
} // namespace tst_consentgate
