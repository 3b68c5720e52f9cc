// The television's root view under Xvfb: its theme (standard density, the
// settings' variant, black without a settings store) and the message bar
// it draws.
#include "support/testmain.h"
#include "tv/ui/shell/tvshelltestkit.h"
#include "ui/kit/theme/apppalettecontext.h"
#include "ui/kit/theme/apptheme.h"

#include <QGuiApplication>

namespace tst_tvapp {

using namespace zelvo;

class TvAppTest : public test::TvRootTest {
    Q_OBJECT

    AppTheme *theme() const
    {
        return _engine->singletonInstance<AppTheme *>(qmlTypeId("Zelvo.Kit", 1, 0, "AppTheme"));
    }
    AppPaletteContext *palette() const
    {
        return _engine->singletonInstance<AppPaletteContext *>(qmlTypeId("Zelvo.Kit", 1, 0, "AppPalette"));
    }

private Q_SLOTS:
    void initTestCase() { requireDisplay(); }
    void init() { beginCase(); }
    void cleanup() { endCase(); }

    void theThemeFollowsTheSettings_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("variant");
        QTest::newRow("light") << QByteArray(R"({"theme": "light"})") << QStringLiteral("light");
        QTest::newRow("dark") << QByteArray(R"({"theme": "dark"})") << QStringLiteral("dark");
        QTest::newRow("no settings store") << QByteArray() << QStringLiteral("black");
    }

    // In standard density; without a settings store also no consent is
    // asked: neither the welcome page nor, after the delay, the dialog.
    void theThemeFollowsTheSettings()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QString, variant);
        AnalyticsConsentGateState::setAskForTest(std::nullopt);
        if (!settings.isEmpty())
            writeSettings(settings + "\n");
        QVERIFY(openRoot(QStringLiteral("tvHomeStandIn"), !settings.isEmpty()));
        QCOMPARE(theme()->variantName(), variant);
        QVERIFY(!theme()->compact());
        QTRY_COMPARE(palette()->property("variant").toString(), variant);
        if (!settings.isEmpty())
            return;
        QVERIFY(!AppState::instance().hasSettings());
        QVERIFY(!item(QStringLiteral("tvAnalyticsWelcome")));
        QTest::qWait(2600);
        QCOMPARE(TvDialogs::instance().openCount(), 0);
    }

    // The bar attaches with the root view and draws what TvMessenger shows,
    // until its time is up.
    void theMessageBarShowsTheMessenger()
    {
        QVERIFY(openRoot(QStringLiteral("tvHomeStandIn")));
        TvMessenger &messenger = TvMessenger::instance();
        QVERIFY(messenger.attached());
        QVERIFY(messenger.show(QStringLiteral("Disk plugged in."), 300));
        QTRY_VERIFY(shown(QStringLiteral("tvMessageBarBox")));
        QCOMPARE(item(QStringLiteral("tvMessageBarText"))->property("text").toString(),
                 QStringLiteral("Disk plugged in."));
        QTRY_VERIFY(!shown(QStringLiteral("tvMessageBarBox")));
        _engine.reset();
        _window = nullptr;
        QVERIFY(!messenger.attached());
        QVERIFY(!messenger.show(QStringLiteral("Dropped."), 300));
    }
};

ZELVO_TEST_FUNCTION(tst_tvapp)(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    prepareProcess(app);
    TvAppTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tvapp.moc"
} // namespace tst_tvapp
