/*
 * Checks how AnalyticsContext derives the platform, device class and channel that statistics
 * report, and how a profile's playlist source is classed. One slot examines whole contexts; the
 * other two are table-driven, with Qt Test running the slot once for each row of its _data()
 * partner. The slots share no state, so their order does not matter.
 */
#include "analytics/analyticscontext.h"
#include "analytics/playlistsource.h"
#include "support/testmain.h"

#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_analyticscontext {

using namespace zelvo;

class AnalyticsContextTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void detect()
    {
        const AnalyticsContext desktop = AnalyticsContext::detect(true);
        // The operating system it runs on, as the statistics name it.
        QCOMPARE(desktop.platform(), QStringLiteral("linux"));
        QCOMPARE(desktop.deviceClass(), QStringLiteral("desktop"));
        QCOMPARE(desktop.channel(), QStringLiteral("store"));
        // tvPlatform() is an optional: a desktop must yield no value at all, not an empty string.
        QVERIFY(!desktop.tvPlatform());
        const AnalyticsContext tv = AnalyticsContext::detect(false, QStringLiteral("android-tv"));
        // The hyphen of the input becomes an underscore here, while "tizen" below passes through
        // unchanged.
        QCOMPARE(tv.platform(), QStringLiteral("android_tv"));
        QCOMPARE(tv.deviceClass(), QStringLiteral("tv"));
        QCOMPARE(tv.tvPlatform(), std::optional<QString>(QStringLiteral("android_tv")));
        QCOMPARE(AnalyticsContext::detect(false, QStringLiteral("tizen")).tvPlatform(),
                 std::optional<QString>(QStringLiteral("tizen")));
    }

    void helpers_data()
    {
        QTest::addColumn<QString>("helper");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("lang tr") << "lang" << "TR" << "tr";
        QTest::newRow("lang en") << "lang" << "en" << "en";
        QTest::newRow("lang de") << "lang" << "de" << "other";
        QTest::newRow("channel empty") << "channel" << "" << "store";
        QTest::newRow("channel testflight") << "channel" << "testflight" << "test";
        QTest::newRow("channel debug") << "channel" << "debug" << "test";
        // Unlike testflight and debug, beta is expected to report as store.
        QTest::newRow("channel beta") << "channel" << "beta" << "store";
    }
    void helpers()
    {
        QFETCH(QString, helper);
        QFETCH(QString, input);
        QFETCH(QString, expected);
        // Every helper name but "lang" runs channelFor(), so rows for a third helper need a branch
        // here.
        const QString got = helper == QLatin1String("lang") ? AnalyticsContext::langFor(input)
                                                            : AnalyticsContext::channelFor(input);
        QCOMPARE(got, expected);
    }

    void playlistSourceOf_data()
    {
        QTest::addColumn<bool>("m3u");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("wire");
        QTest::newRow("xtream") << false << "http://host:8080" << "xtream";
        QTest::newRow("m3u link") << true << "http://host/get.php?username=u&password=p" << "m3u_url";
        QTest::newRow("no scheme") << true << "host/list.m3u" << "m3u_url";
        // The upper-case scheme checks that a local file is recognised whatever the case.
        QTest::newRow("file") << true << "FILE:///home/u/list.m3u" << "m3u_file";
        // The unclosed IPv6 bracket makes the URL invalid, yet the profile must still count as a
        // link.
        QTest::newRow("does not parse") << true << "http://[::1/list" << "m3u_url";
    }
    void playlistSourceOf()
    {
        QFETCH(bool, m3u);
        QFETCH(QString, url);
        QFETCH(QString, wire);
        const Profile profile(QStringLiteral("p1"), QStringLiteral("Name"), url, {}, {},
                              m3u ? ProfileKind::m3u : ProfileKind::xtream);
        // The qualification is needed because this slot's own name hides the free function inside
        // the class.
        QCOMPARE(wireValue(zelvo::playlistSourceOf(profile)), wire);
    }
};

ZELVO_TEST_GUILESS_MAIN(AnalyticsContextTest)

#include "tst_analyticscontext.moc"
} // namespace tst_analyticscontext
