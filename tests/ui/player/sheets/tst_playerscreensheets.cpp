// The player screen's sheets in a window under Xvfb, with real libmpv and
// the loopback provider: what each sheet gets of a live and an on-demand
// screen, the home-network and internet subtitle sources, the automatic
// internet subtitle through the screen's own track list, and the guide.
#include "ui/browse/followscontroller.h"
#include "ui/player/playerscreenkit.h"

#include "data/settings/settingsstore.h"
#include "features/adult/adultlock.h"
#include "player/slots/openplaybacks.h"
#include "ui/player/sheets/onlinesubsfinder.h"
#include "data/securestorage.h"
#include "features/subtitles/subtitleservices.h"
#include "ui/viewtestkit.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

// Its own namespace: the files of a test folder compile together.
namespace tst_playerscreensheets {

using namespace zelvo;
using namespace zelvo::test;

namespace {

constexpr int kOpenMs = 20000;

const QByteArray kWindow = R"(
import QtQuick
import Zelvo.Player

Window {
    width: 640
    height: 900
    visible: true
    PlayerScreenItem { id: screen; objectName: "screen"; anchors.fill: parent }
    PlayerSheetsHost { screen: screen; anchor: screen; anchors.fill: parent }
}
)";

// Counts the automatic searches; finds a Turkish SubRip file.
class FakeServices : public SubtitleServices {
public:
    FakeServices()
    {
        // Loaded with the user's own key.
        auto storage = std::make_unique<MemorySecureStorage>();
        storage->values.insert(QStringLiteral("subsvc.osKey"), QStringLiteral("user-key"));
        SecureStorage::setInstanceForTest(std::move(storage));
    }
    QCoro::Task<std::optional<FetchedSubtitle>> autoFind(SubtitleQuery query) override
    {
        queries.append(query);
        co_return FetchedSubtitle{QStringLiteral("auto.tr.srt"),
                                  QByteArray("1\n00:00:00,000 --> 00:00:30,000\n\xc5\x9eimdi\n"), QStringLiteral("tr"),
                                  QStringLiteral("subsource")};
    }
    QList<SubtitleQuery> queries;
};

} // namespace

class PlayerScreenSheetsTest : public QObject {
    Q_OBJECT

    QQuickItem *item(const QString &name) const { return _h->item(name); }
    bool shows(const QString &name) const { return item(name) && item(name)->isVisible(); }

    // Clicks a row once the sheet has slid into the window.
    void press(const QString &name)
    {
        QTRY_VERIFY2(item(name), qPrintable(name));
        QQuickItem *target = item(name);
        QTRY_VERIFY2(QRectF(QPointF(0, 0), _h->window()->size())
                         .contains(target->mapRectToScene(QRectF(0, 0, target->width(), target->height()))),
                     qPrintable(name));
        _h->click(target);
    }

    // Closes the sheet whose content is name, as a dismissal does.
    void close(const QString &name)
    {
        QQuickItem *content = item(name);
        QVERIFY2(content, qPrintable(name));
        QMetaObject::invokeMethod(content, "closeSheet", Q_ARG(QVariant, QVariant()));
        QTRY_VERIFY2(!shows(name), qPrintable(name));
    }

    ChannelPtr channel(const QString &key) const
    {
        return std::dynamic_pointer_cast<const Channel>(_account->state().catalog()->item(key));
    }

    // The screen of the window, on a live channel or a local title.
    PlayerScreen *start(ChannelPtr live, std::optional<VodTarget> vod)
    {
        _h = std::make_unique<QmlHarness>();
        if (!_h->load(kWindow))
            return nullptr;
        auto *screen = qobject_cast<PlayerScreen *>(item(QStringLiteral("screen")));
        if (!screen)
            return nullptr;
        screen->setInputs(live, live ? QList<ChannelPtr>{live} : QList<ChannelPtr>{}, vod);
        screen->setUp();
        return screen;
    }

    VodTarget localTitle(const QString &name, std::shared_ptr<const CatalogItem> item = {},
                         std::optional<Episode> episode = std::nullopt)
    {
        QString error;
        const QString file = seekVideo(30, &error);
        if (!error.isEmpty())
            qWarning().noquote() << error;
        auto movie = testMovie(9101, name);
        CountingDownloads &downloads = installCountingDownloads();
        VodTarget target;
        target.item = item ? item : movie;
        target.episode = episode;
        downloads.copies.insert(target.offlineKey(), file);
        return target;
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString missing = missingDisplay();
        if (!missing.isEmpty())
            QFAIL(qPrintable(missing));
        QVERIFY(_data.isValid());
        // The guide of BBC One's base variant (its lowest quality).
        const QString data = providerCopy(_data.path(), [](const QString &, QJsonDocument &) {});
        QVERIFY(!data.isEmpty());
        QVERIFY(QFile::copy(data + QStringLiteral("/short_epg/101.json"), data + QStringLiteral("/short_epg/103.json")));
        _account = std::make_unique<KitAccount>(data);
        QVERIFY(_account->start());
        QCOMPARE(_account->open().kind, RefreshOutcomeKind::ok);
        const FakeMedia media = FakeMedia::ensure();
        QVERIFY2(media.isValid(), qPrintable(media.error));
        _account->provider().setMedia(media);
        AppState::instance().settings().setAutoOnlineSubtitles(true);
    }
    void cleanupTestCase() { _account.reset(); }
    void cleanup()
    {
        _h.reset();
        PlayerScreen::networkSubtitlePicker = nullptr;
        PlayerScreen::onlineSubtitlesScreen = nullptr;
        SubtitleServices::setInstance(nullptr);
        SecureStorage::setInstanceForTest(nullptr);
        OpenPlaybacks::resetForTest();
        DownloadService::setInstance(nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(MpvPlayer::liveCount(), 0, 15000);
    }

    // A live screen's options have no speeds and no "When this ends", its
    // subtitle sheet no file, network or internet rows; an on-demand
    // screen has them all. Without a player nothing opens.
    void sheetsFollowTheScreen_data()
    {
        QTest::addColumn<bool>("live");
        QTest::newRow("live") << true;
        QTest::newRow("on demand") << false;
    }
    void sheetsFollowTheScreen()
    {
        QFETCH(bool, live);
        PlayerScreen *screen = live ? start(channel(QStringLiteral("live:sports arena")), std::nullopt)
                                    : start(nullptr, localTitle(QStringLiteral("Film")));
        QVERIFY(screen);
        QSignalSpy asked(screen, &PlayerScreen::optionsSheetRequested);
        screen->openOptions();
        screen->openSubtitles();
        QCOMPARE(asked.count(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(activePlayer(*screen) && activePlayer(*screen)->playing(), kOpenMs);

        screen->openOptions();
        QTRY_VERIFY(shows(QStringLiteral("playerOptionsSheet")));
        QCOMPARE(shows(QStringLiteral("speed1.0")), !live);
        QCOMPARE(shows(QStringLiteral("sleepEnd")), !live);
        QVERIFY(shows(QStringLiteral("aspectfill")));
        // The aspect applies at once and stays for the screen.
        press(QStringLiteral("aspectfill"));
        QTRY_COMPARE(screen->aspect(), VideoAspect::fill);
        close(QStringLiteral("playerOptionsSheet"));

        screen->openSubtitles();
        QTRY_VERIFY(shows(QStringLiteral("subtitleSheet")));
        QCOMPARE(shows(QStringLiteral("subtitleLoadFile")), !live);
        QCOMPARE(shows(QStringLiteral("subtitleFromNetwork")), !live);
        QCOMPARE(shows(QStringLiteral("subtitleFromOnline")), !live);
        close(QStringLiteral("subtitleSheet"));

        screen->openAudio();
        QTRY_VERIFY(shows(QStringLiteral("audioSheet")));
        close(QStringLiteral("audioSheet"));
        screen->openStreamInfo();
        QTRY_VERIFY(shows(QStringLiteral("streamInfoSheet")));
        // The playing stream's details, not the empty note.
        QTRY_VERIFY_WITH_TIMEOUT(shows(QStringLiteral("streamInfoRow:0")), 5000);
        QVERIFY(!shows(QStringLiteral("streamInfoEmpty")));
        close(QStringLiteral("streamInfoSheet"));
    }

    // An episode asks the home-network picker with "<series> S12E03"; the
    // internet search gets the screen's query and its pick arrives as
    // UTF-8, announced as added.
    void subtitleSources()
    {
        auto series = std::make_shared<Series>();
        series->section = Section::series;
        series->key = QStringLiteral("series:77");
        series->name = QStringLiteral("Series");
        series->title = series->name;
        series->seriesId = 77;
        Episode episode;
        episode.id = QStringLiteral("7703");
        episode.season = 12;
        episode.number = 3;
        const VodTarget target = localTitle(QString(), series, episode);
        QStringList titles;
        PlayerScreen::networkSubtitlePicker = [&titles](QPointer<QQuickItem>, QString title)
            -> QCoro::Task<std::optional<ExternalSubtitle>> {
            titles.append(title);
            co_return std::nullopt;
        };
        QList<SubtitleQuery> queries;
        PlayerScreen::onlineSubtitlesScreen = [&queries](QPointer<QQuickItem>, SubtitleQuery query)
            -> QCoro::Task<std::optional<FetchedSubtitle>> {
            queries.append(query);
            co_return FetchedSubtitle{QStringLiteral("Picked.tr.srt"),
                                      QByteArray("1\n00:00:00,000 --> 00:00:30,000\n\xc4\x9f\xc3\xbc\xc5\x9f\n"),
                                      QStringLiteral("tr"), QStringLiteral("opensubtitles")};
        };
        PlayerScreen *screen = start(nullptr, target);
        QVERIFY(screen);
        QTRY_VERIFY_WITH_TIMEOUT(activePlayer(*screen) && activePlayer(*screen)->playing(), kOpenMs);
        QCOMPARE(screen->networkSubtitleTitle(), QStringLiteral("Series S12E03"));

        screen->openSubtitles();
        press(QStringLiteral("subtitleFromNetwork"));
        QTRY_COMPARE(titles, QStringList{QStringLiteral("Series S12E03")});
        QTRY_VERIFY(!shows(QStringLiteral("subtitleSheet")));
        QVERIFY(!screen->subtitleSession()->hasExternal());

        screen->openSubtitles();
        press(QStringLiteral("subtitleFromOnline"));
        QTRY_COMPARE(queries.size(), 1);
        QCOMPARE(queries.first().title, QStringLiteral("Series"));
        QCOMPARE(queries.first().season, std::optional<int>(12));
        QCOMPARE(queries.first().episode, std::optional<int>(3));
        QTRY_VERIFY(item(QStringLiteral("appToast")));
        QCOMPARE(item(QStringLiteral("appToast"))->property("text").toString(),
                 QStringLiteral("Subtitle added: Picked.tr.srt"));
        QCOMPARE(screen->subtitleSession()->externalName(), QStringLiteral("Picked.tr.srt"));
        QCOMPARE(screen->subtitleSession()->external()->encoding, QStringLiteral("utf-8"));
        QTRY_COMPARE_WITH_TIMEOUT(activePlayer(*screen)->subtitleText(), QString::fromUtf8("ğüş"), 10000);
    }

    // The screen's own track list starts one automatic search for a title
    // whose audio is in no wanted language, also when the list is reported
    // again; the hit is shown as UTF-8 and toasted. A live screen never
    // searches.
    void automaticSubtitleThroughTheScreen()
    {
        auto services = std::make_unique<FakeServices>();
        FakeServices *fake = services.get();
        SubtitleServices::setInstance(std::move(services));

        PlayerScreen *live = start(channel(QStringLiteral("live:sports arena")), std::nullopt);
        QVERIFY(live);
        QTRY_VERIFY_WITH_TIMEOUT(activePlayer(*live) && activePlayer(*live)->playing(), kOpenMs);
        QTest::qWait(300);
        QCOMPARE(fake->queries.size(), 0);
        _h.reset();

        PlayerScreen *screen = start(nullptr, localTitle(QStringLiteral("Deniz (2014)")));
        QVERIFY(screen);
        QStringList said;
        connect(screen, &PlayerScreen::toastRequested, this, [&said](const QString &text) { said.append(text); });
        QTRY_VERIFY_WITH_TIMEOUT(activePlayer(*screen) && activePlayer(*screen)->playing(), kOpenMs);
        QTRY_COMPARE(fake->queries.size(), 1);
        QCOMPARE(fake->queries.first().title, QStringLiteral("Deniz (2014)"));
        QCOMPARE(fake->queries.first().year, std::optional<int>(2014));
        QTRY_COMPARE(said, QStringList{QStringLiteral("Subtitle found: SubSource · Turkish")});
        QCOMPARE(screen->subtitleSession()->externalName(), QStringLiteral("auto.tr.srt"));
        QTRY_COMPARE_WITH_TIMEOUT(activePlayer(*screen)->subtitleText(), QString::fromUtf8("Şimdi"), 10000);
        // The track list changed (the subtitle joined it): no second search.
        QTest::qWait(300);
        QCOMPARE(fake->queries.size(), 1);
    }

    // The guide sheet of the shown channel from the provider's short guide.
    void guideSheet()
    {
        PlayerScreen *screen = start(channel(QStringLiteral("live:uk: bbc one")), std::nullopt);
        QVERIFY(screen);
        QSignalSpy asked(screen, &PlayerScreen::guideSheetRequested);
        QTRY_VERIFY_WITH_TIMEOUT(activePlayer(*screen) && activePlayer(*screen)->playing(), kOpenMs);
        screen->openGuide();
        QTRY_VERIFY_WITH_TIMEOUT(shows(QStringLiteral("guideSheet")), 10000);
        QCOMPARE(asked.count(), 1);
        GuideSheetModel *model = screen->guide();
        QCOMPARE(model->header(), QStringLiteral("UK: BBC One · Schedule"));
        QVERIFY(model->rows().size() >= 2);
        QCOMPARE(model->rows().first().toMap().value(QStringLiteral("title")).toString(), QStringLiteral("Evening News"));

        // A bell sets a reminder through the follow service the start-up
        // wired to the sheet, and the Following page lists it.
        QSignalSpy toasts(model, &GuideSheetModel::toastRequested);
        press(QStringLiteral("guideBell:1"));
        QTRY_COMPARE(toasts.size(), 1);
        QCOMPARE(toasts.at(0).at(0).toString(), QStringLiteral("We'll let you know when the program starts"));
        QCOMPARE(toasts.at(0).at(1).toBool(), false);
        FollowsController follows;
        follows.componentComplete();
        QCOMPARE(follows.reminders().size(), 1);
        QCOMPARE(follows.reminders().first().toMap().value(QStringLiteral("title")),
                 model->rows().at(1).toMap().value(QStringLiteral("title")));
        press(QStringLiteral("guideBell:1"));
        QTRY_COMPARE(toasts.size(), 2);
        follows.recompute();
        QCOMPARE(follows.reminders().size(), 0);
        close(QStringLiteral("guideSheet"));
    }

    // The lock closes over an adult channel: the page asks the PIN in its
    // dialog; the right PIN plays the channel again, Cancel leaves.
    void pinDialogThroughThePage_data()
    {
        QTest::addColumn<bool>("given");
        QTest::newRow("right PIN") << true;
        QTest::newRow("cancelled") << false;
    }
    void pinDialogThroughThePage()
    {
        QFETCH(bool, given);
        AdultLock &lock = AdultLock::instance();
        lock.setClock([this] { return _lockNow; });
        QCoro::waitFor(lock.setShowAdult(true));
        QCoro::waitFor(lock.setPin(QStringLiteral("1234")));
        QCOMPARE(QCoro::waitFor(lock.check(QStringLiteral("1234"), true)), PinCheck::ok);
        PlayerScreen *screen = start(channel(QStringLiteral("live:night lounge")), std::nullopt);
        QVERIFY(screen);
        QSignalSpy left(screen, &PlayerScreen::leaveRequested);
        QTRY_VERIFY_WITH_TIMEOUT(activePlayer(*screen) && activePlayer(*screen)->playing(), kOpenMs);
        // The PIN is typed into the window: it must be the active one.
        _h->window()->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(_h->window()));
        lock.appHidden();
        _lockNow += AdultLock::kAwayMs + 1000;
        screen->appShown();
        QTRY_VERIFY_WITH_TIMEOUT(shows(QStringLiteral("adultPinField")), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(_account->provider().activeCount(QStringLiteral("/live/*")), 0, 10000);
        // The field takes the keys as it opens: no click before typing.
        QTRY_VERIFY(item(QStringLiteral("adultPinField"))->hasActiveFocus());
        if (given) {
            for (const QChar c : QStringLiteral("1234"))
                QTest::keyClick(_h->window(), c.toLatin1());
            QTest::keyClick(_h->window(), Qt::Key_Return);
            QTRY_VERIFY_WITH_TIMEOUT(!screen->askingPin(), 10000);
            QTRY_VERIFY_WITH_TIMEOUT(_account->provider().activeCount(QStringLiteral("/live/*")) > 0, kOpenMs);
            QCOMPARE(left.count(), 0);
        } else {
            press(QStringLiteral("adultPinCancel"));
            QTRY_COMPARE(left.count(), 1);
            QVERIFY(screen->leaving());
        }
        QCoro::waitFor(lock.removePin());
        QCoro::waitFor(lock.setShowAdult(false));
    }

private:
    qint64 _lockNow = 1'000'000;
    QTemporaryDir _data;
    std::unique_ptr<KitAccount> _account;
    std::unique_ptr<QmlHarness> _h;
};

ZELVO_PLAYER_TEST_MAIN(PlayerScreenSheetsTest)

#include "tst_playerscreensheets.moc"
} // namespace tst_playerscreensheets
