// A movie downloaded for offline viewing and watched without the provider,
// under Xvfb with real clicks: the movie page's button asks the terms (a
// press outside stores nothing and asks again; "Accept and download" waits
// for the box), the toast names the retention, the button follows the
// download to "Ready offline", the downloads page lists the copy with its
// size and keep time, and with the provider stopped Play opens the local
// copy in real libmpv. A removed account's copy goes to the network player
// under its "offline:" key, after the resume question when it has a point.
#include "../../features/downloads/scripteddownloader.h"
#include "../kit/kitaccount.h"
#include "support/testmain.h"

#include "core/textfold.h"
#include "data/jsonfile.h"
#include "data/settings/settingsstore.h"
#include "features/downloads/downloadservice.h"
#include "features/mediasources/tv/tvmediaresume.h"
#include "player/slots/dualplayer.h"
#include "player/mpv/mpvplayer.h"
#include "support/fakemedia.h"
#include "support/settle.h"
#include "ui/downloads/offlineplayhooks.h"
#include "ui/downloads/offlineterms.h"
#include "ui/homemedia/player/networkplayer.h"
#include "ui/homemedia/player/offlineplayer.h"
#include "ui/player/screen/playerscreen.h"
#include "ui/viewtestkit.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace tst_offlineflight {

using namespace zelvo;
using namespace Qt::StringLiterals;

namespace {

const QByteArray kMoviePage = R"(
import QtQuick
import QtQuick.Controls
import Zelvo.Titles
Window {
    width: 1000; height: 760
    StackView {
        objectName: "stack"
        anchors.fill: parent
        initialItem: MovieDetailScreen { movie: "movie:1001" }
    }
}
)";

const QByteArray kDownloadsPage = R"(
import QtQuick
import QtQuick.Controls
import Zelvo.Downloads
Window {
    width: 900; height: 700
    StackView { anchors.fill: parent; initialItem: DownloadsScreen {} }
}
)";

} // namespace

class OfflineFlightTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _root;
    std::unique_ptr<test::KitAccount> _account;
    std::unique_ptr<test::QmlHarness> _harness;
    test::FakeMedia _media;
    QList<QUrl> _opened;
    std::function<void(QQuickItem *, OfflineFileRequest)> _networkPlayer = OfflinePlayHooks::openNetworkPlayer;

    QQuickItem *item(const QString &name) const { return _harness->item(name); }
    bool shown(const QString &name) const
    {
        QQuickItem *found = item(name);
        return found && found->isVisible();
    }
    QString textOf(const QString &name) const
    {
        QQuickItem *found = item(name);
        return found ? found->property("text").toString() : QString();
    }
    void click(const QString &name)
    {
        QQuickItem *target = item(name);
        QVERIFY2(target && target->isVisible(), qPrintable(name));
        // A sheet may still be sliding in, or a page: a press during a
        // page's transition reaches nothing.
        QTRY_VERIFY(target->mapToScene(QPointF(0, target->height())).y() <= _harness->window()->height());
        for (QQuickItem *up = target; up; up = up->parentItem()) {
            if (up->inherits("QQuickStackView"))
                QTRY_VERIFY(!up->property("busy").toBool());
        }
        QVERIFY(test::waitFrameSwapped(_harness->window()));
        _harness->click(target);
    }
    void clickAt(QPoint at)
    {
        QVERIFY(test::waitFrameSwapped(_harness->window()));
        QTest::mouseClick(_harness->window(), Qt::LeftButton, {}, at);
    }
    // A popup (the terms dialog) by its objectName; null once it is gone.
    QObject *popup(const QString &name) const
    {
        return _harness->window()->contentItem()->findChild<QObject *>(name);
    }
    bool popupShown(const QString &name) const
    {
        QObject *found = popup(name);
        return found && found->property("opened").toBool();
    }
    qint64 termsAt() const { return AppState::instance().settings().offlineTermsAcceptedAt(); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(test::missingSessionBus().isEmpty(), qPrintable(test::missingSessionBus()));
        QVERIFY2(test::missingDisplay().isEmpty(), qPrintable(test::missingDisplay()));
        _media = test::FakeMedia::ensure();
        QVERIFY2(_media.isValid(), qPrintable(_media.error));
        OfflineTerms::urlOpener = [this](const QUrl &url) { _opened.append(url); };
    }
    void init()
    {
        _opened.clear();
        _account = std::make_unique<test::KitAccount>();
        _account->provider().setMedia(_media);
        QVERIFY(_account->start());
        QCOMPARE(_account->open().kind, RefreshOutcomeKind::ok);
        _harness = std::make_unique<test::QmlHarness>();
        QTest::failOnWarning(QRegularExpression(u"^(?!.*(\\[ZELVO\\]|QML Picture: Connection refused)).*"_s));
    }
    void cleanup()
    {
        _harness.reset();
        DownloadService::setInstance(nullptr);
        _account.reset();
        _root.reset();
        TvMediaResume::resetForTest();
        OfflinePlayHooks::openNetworkPlayer = _networkPlayer;
    }

    void downloadAndWatchOffline()
    {
        // Slow enough to be seen on its way.
        const qint64 size = QFileInfo(_media.vod).size();
        _account->provider().setRateLimit(u"/movie/*"_s, std::max<qint64>(size / 2, 4096));
        QVERIFY(_harness->load(kMoviePage));
        QTRY_VERIFY_WITH_TIMEOUT(shown(u"offlineButton"_s), 10'000);
        QCOMPARE(textOf(u"offlineButton"_s), u"Download for Flight Mode"_s);

        // The terms; a press outside answers no and stores nothing.
        click(u"offlineButton"_s);
        QTRY_VERIFY(popupShown(u"offlineTermsDialog"_s));
        QVERIFY(!item(u"offlineTermsAccept"_s)->isEnabled());
        QVERIFY(textOf(u"offlineTermsText"_s).contains(u"deleted automatically 7 days after it finishes"_s));
        click(u"offlineFullTerms"_s);
        QTRY_COMPARE(_opened, QList<QUrl>{QUrl(Links::appTerms(u"en"_s))});
        QVERIFY(popupShown(u"offlineTermsDialog"_s));
        clickAt(QPoint(5, 5));
        QTRY_VERIFY(!popup(u"offlineTermsDialog"_s));
        QCOMPARE(termsAt(), 0);
        QVERIFY(DownloadService::instance().itemsFor(u"a"_s).isEmpty());

        // Again, then ticked and accepted.
        click(u"offlineButton"_s);
        QTRY_VERIFY(popupShown(u"offlineTermsDialog"_s));
        click(u"offlineTermsBox"_s);
        QTRY_VERIFY(item(u"offlineTermsAccept"_s)->isEnabled());
        click(u"offlineTermsAccept"_s);
        QTRY_VERIFY(shown(u"appToast"_s));
        QVERIFY2(textOf(u"appToast"_s).contains(u"deleted automatically 7 days after it finishes"_s),
                 qPrintable(textOf(u"appToast"_s)));
        QVERIFY(termsAt() >= 1);

        const QRegularExpression downloading(u"^Downloading \\d+%$"_s);
        QTRY_VERIFY_WITH_TIMEOUT(downloading.match(textOf(u"offlineButton"_s)).hasMatch(), 10'000);
        // Whole minutes, truncated: in the millisecond the copy finished it
        // still has all of its 7 days.
        const QRegularExpression ready(u"^Ready offline · (6 d 23 h|7 d 0 h)$"_s);
        QTRY_VERIFY_WITH_TIMEOUT(ready.match(textOf(u"offlineButton"_s)).hasMatch(), 20'000);
        const QList<OfflineItem> items = DownloadService::instance().itemsFor(u"a"_s);
        QCOMPARE(items.size(), 1);
        const OfflineItem copy = items.first();
        QCOMPARE(QFileInfo(*DownloadService::instance().fileOf(copy)).size(), size);

        // A finished copy's button opens the downloads page.
        click(u"offlineButton"_s);
        QTRY_VERIFY(shown(u"downloadsScreen"_s));
        const QString row = u"download"_s + copy.id;
        QTRY_VERIFY(shown(row));
        QCOMPARE(textOf(u"downloadStatus"_s + copy.id), formatBytes(size) + u" · Deleted in 6 d 23 h"_s);
        QCOMPARE(textOf(u"downloadsHeader0"_s), u"READY TO WATCH OFFLINE"_s);

        // Play on the page pushed over the movie page opens the player.
        click(u"play"_s + copy.id);
        QTRY_VERIFY_WITH_TIMEOUT(shown(u"playerScreen"_s), 10'000);
        // Offline now: the copy plays from disk, from the page opened anew.
        _account->provider().close();
        _harness = std::make_unique<test::QmlHarness>();
        QVERIFY(_harness->load(kDownloadsPage));
        QTRY_VERIFY(shown(row));
        click(u"play"_s + copy.id);
        QTRY_VERIFY(shown(u"playerScreen"_s));
        auto *screen = qobject_cast<PlayerScreen *>(item(u"playerScreenItem"_s));
        QVERIFY(screen);
        QTRY_VERIFY_WITH_TIMEOUT(screen->started(), 15'000);
        const auto position = [screen]() -> double {
            MpvPlayer *player = screen->player() && screen->player()->active() ? screen->player()->active()->player()
                                                                              : nullptr;
            return player ? player->position().value_or(-1) : -1;
        };
        const double first = position();
        QTRY_VERIFY_WITH_TIMEOUT(position() > first && position() > 0, 10'000);
    }

    // A copy of an account no longer saved, its file on disk; its path.
    QString storeOrphan(OfflineItem &orphan)
    {
        QTemporaryDir &root = *(_root = std::make_unique<QTemporaryDir>());
        orphan.id = u"off1767225600000123"_s;
        orphan.profile = u"gone"_s;
        orphan.key = u"movie:55"_s;
        orphan.item = u"movie:55"_s;
        orphan.title = u"Old Film"_s;
        orphan.file = orphan.id + u".mp4"_s;
        orphan.st = OfflineStatus::done;
        orphan.done = QDateTime::currentMSecsSinceEpoch();
        QCborMap items;
        items.insert(orphan.id, orphan.toJson());
        QFile store(root.filePath(u"offline.json"_s));
        if (!store.open(QIODevice::WriteOnly))
            return QString();
        store.write(R"({"items":)" + JsonFile::encode(items) + "}");
        store.close();
        const QString file = DownloadService::dir(root.path()) + u'/' + orphan.file;
        if (!QDir().mkpath(QFileInfo(file).path()) || !QFile::copy(_media.vod, file))
            return QString();
        DownloadService::setInstance(std::make_unique<DownloadService>(std::make_shared<test::ScriptedDownloader>()));
        if (!test::succeeds(DownloadService::instance().init(root.path())))
            return QString();
        TvMediaResume::instance().path = root.filePath(u"tv_media_resume.json"_s);
        return file;
    }

    void removedAccountsCopy()
    {
        // With a resume point at 10 minutes.
        OfflineItem orphan;
        const QString file = storeOrphan(orphan);
        QVERIFY(!file.isEmpty());
        TvMediaResume::instance().save(u"offline:"_s + orphan.id, std::chrono::minutes(10), std::chrono::milliseconds(0));

        QList<OfflineFileRequest> requests;
        OfflinePlayHooks::openNetworkPlayer = [&requests](QQuickItem *, OfflineFileRequest request) {
            requests.append(request);
        };
        QVERIFY(_harness->load(kDownloadsPage));
        QTRY_VERIFY(shown(u"download"_s + orphan.id));

        // Dismissing the resume question plays nothing.
        click(u"download"_s + orphan.id);
        QTRY_VERIFY(shown(u"resumePrompt"_s));
        QTest::qWait(300);
        QTest::keyClick(_harness->window(), Qt::Key_Escape);
        QTRY_VERIFY(!item(u"resumePrompt"_s));
        QTest::qWait(100);
        QVERIFY(requests.isEmpty());

        click(u"play"_s + orphan.id);
        QTRY_VERIFY(shown(u"resumeAt"_s));
        QTest::qWait(300);
        click(u"resumeAt"_s);
        QTRY_COMPARE(requests.size(), 1);
        const OfflineFileRequest &sent = requests.first();
        QCOMPARE(sent.url, file);
        QCOMPARE(sent.resumeKey, u"offline:"_s + orphan.id);
        QCOMPARE(sent.title, u"Old Film"_s);
        QCOMPARE(sent.start, std::chrono::milliseconds(std::chrono::minutes(10)));
        QCOMPARE(sent.queue.items.size(), 1);
        QCOMPARE(sent.queue.index, 0);
        QCOMPARE(sent.queue.items.first().key, u"offline:"_s + orphan.id);
        QVERIFY(!sent.asksPin(sent.queue.items.first()));
    }

    // With the home-media area's opener installed, as start-up does, Play
    // on such a copy brings up the network player on the file.
    void removedAccountsCopyPlays()
    {
        OfflineItem orphan;
        QVERIFY(!storeOrphan(orphan).isEmpty());
        installOfflinePlayer();
        QVERIFY(_harness->load(kDownloadsPage));
        click(u"play"_s + orphan.id);
        auto *screen = qobject_cast<NetworkPlayerScreen *>(item(u"networkPlayerItem"_s));
        QTRY_VERIFY_WITH_TIMEOUT((screen = qobject_cast<NetworkPlayerScreen *>(item(u"networkPlayerItem"_s))), 10'000);
        const auto position = [screen] {
            MpvPlayer *player = screen->_activePlayer();
            return player ? player->position().value_or(-1) : -1;
        };
        QTRY_VERIFY_WITH_TIMEOUT(position() > 0.3, 15'000);
        QCOMPARE(screen->property("title").toString(), u"Old Film"_s);
    }
};

ZELVO_TEST_MAIN(OfflineFlightTest)

#include "tst_offlineflight.moc"
} // namespace tst_offlineflight
