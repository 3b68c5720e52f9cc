// The player's side panel in a window under Xvfb, driven by real clicks
// and keys: a live screen on a channel deep in its category opens the list
// on the Live tab with that category and the playing row fourth from the
// top, the keyboard on it; the other tabs list their titles; the category
// menu changes the rows; a word typed at a person's pace stays whole in the
// search field and filters by it; an episode playing opens the episodes.
#include "ui/player/playerscreenkit.h"

#include "player/slots/openplaybacks.h"
#include "ui/player/sidelist/playersidelist.h"
#include "ui/viewtestkit.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

// Its own namespace: the files of a test folder compile together.
namespace tst_playersidepanel {

using namespace zelvo;
using namespace zelvo::test;

namespace {

constexpr int kRow = PlayerSideList::kRowHeight;
// Sports holds "Sports Arena" (its HD and 4K streams are one channel) and
// "Sports Extra 1" to "Sports Extra 30", so that the list scrolls.
constexpr int kExtra = 30;
constexpr int kSports = kExtra + 1;
constexpr qint64 kFirstExtra = 2101;
// The playing channel, row 19 of Sports.
constexpr int kPlaying = 19;

const QByteArray kWindow = R"(
import QtQuick
import Zelvo.Player

Window {
    width: 640
    height: 520
    visible: true
    PlayerScreenItem { id: screen; objectName: "screen"; anchors.fill: parent }
    PlayerSidePanel { screen: screen }
}
)";

QString extraName(int n)
{
    return QStringLiteral("Sports Extra %1").arg(n);
}

} // namespace

class PlayerSidePanelTest : public QObject {
    Q_OBJECT

    QQuickItem *item(const QString &name) const { return _h->item(name); }
    bool shows(const QString &name) const
    {
        QQuickItem *found = item(name);
        if (!found)
            return false;
        for (QQuickItem *up = found; up; up = up->parentItem()) {
            if (!up->isVisible())
                return false;
        }
        return true;
    }

    void click(const QString &name)
    {
        QTRY_VERIFY2(shows(name), qPrintable(name));
        QVERIFY(waitFrameSwapped(_h->window()));
        _h->click(item(name));
    }

    // One key after the other with a pause before each, as a person types.
    void typeSlowly(const QString &text, Qt::KeyboardModifiers modifiers, int delayMs)
    {
        for (const QChar c : text)
            QTest::keyClick(_h->window(), c.toLatin1(), modifiers, delayMs);
    }

    QQuickItem *rowsView() const { return item(QStringLiteral("sideRows")); }
    int rowCount() const { return rowsView() ? rowsView()->property("count").toInt() : -1; }
    qreal scrolled() const
    {
        return rowsView()->property("contentY").toReal() - rowsView()->property("originY").toReal();
    }
    // Where a row's top sits below the list's top.
    qreal rowTop(const QString &key) const
    {
        QQuickItem *row = item(QStringLiteral("sideRow:") + key);
        return row ? row->mapToItem(rowsView(), QPointF(0, 0)).y() : -1;
    }

    ChannelPtr channel(const QString &name) const
    {
        for (const ItemPtr &item : _account->state().catalog()->orderedItems(Section::live, SortMode::provider)) {
            if (item->name == name)
                return std::dynamic_pointer_cast<const Channel>(item);
        }
        return nullptr;
    }
    QString channelKey(int extra) const
    {
        const ChannelPtr found = channel(extraName(extra));
        return found ? found->key : QString();
    }

    // A screen on the live channel or the title, its list opened with C.
    PlayerScreen *openOn(const ChannelPtr &live, std::optional<VodTarget> vod = std::nullopt)
    {
        _h = std::make_unique<QmlHarness>();
        if (!_h->load(kWindow))
            return nullptr;
        auto *screen = qobject_cast<PlayerScreen *>(item(QStringLiteral("screen")));
        if (!screen || (!live && !vod))
            return nullptr;
        screen->setInputs(live, live ? QList<ChannelPtr>{live} : QList<ChannelPtr>{}, std::move(vod));
        screen->setUp();
        screen->forceActiveFocus();
        if (!QTest::qWaitFor([&] { return screen->hasActiveFocus(); }))
            return nullptr;
        QTest::keyClick(_h->window(), Qt::Key_C);
        if (!QTest::qWaitFor([&] { return item(QStringLiteral("playerSidePanel"))->x() == 0; }))
            return nullptr;
        return screen;
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString missing = missingDisplay();
        if (!missing.isEmpty())
            QFAIL(qPrintable(missing));
        QVERIFY(_data.isValid());
        const QString data = providerCopy(_data.path(), [](const QString &path, QJsonDocument &json) {
            if (path != QLatin1String("get_live_streams.json"))
                return;
            QJsonArray streams = json.array();
            for (int i = 0; i < kExtra; ++i) {
                QJsonObject extra = streams.at(3).toObject(); // Sports Arena HD
                extra.insert(QStringLiteral("stream_id"), kFirstExtra + i);
                extra.insert(QStringLiteral("num"), 100 + i);
                extra.insert(QStringLiteral("name"), extraName(i + 1));
                extra.insert(QStringLiteral("epg_channel_id"), QString());
                streams.append(extra);
            }
            json.setArray(streams);
        });
        QVERIFY(!data.isEmpty());
        _account = std::make_unique<KitAccount>(data);
        QVERIFY(_account->start());
        QCOMPARE(_account->open().kind, RefreshOutcomeKind::ok);
        const FakeMedia media = FakeMedia::ensure();
        QVERIFY2(media.isValid(), qPrintable(media.error));
        _account->provider().setMedia(media);
    }
    void cleanupTestCase() { _account.reset(); }
    // Any warning of the views fails the case.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("^qrc:|^file:"))); }
    void cleanup()
    {
        _h.reset();
        OpenPlaybacks::resetForTest();
        DownloadService::setInstance(nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(MpvPlayer::liveCount(), 0, 15000);
    }

    // The Live tab opens on the playing channel's category, its rows
    // listed with the playing one fourth from the top and the keyboard on
    // it; Down and Return zap to the next row. Movies and Series list
    // their titles; the menu's "All" lists every channel.
    void tabsCategoriesAndRows()
    {
        const ChannelPtr playing = channel(extraName(kPlaying));
        QVERIFY(playing);
        PlayerScreen *screen = openOn(playing);
        QVERIFY(screen);

        QVERIFY(shows(QStringLiteral("sideTabs")));
        QCOMPARE(item(QStringLiteral("sideTab0"))->property("text").toString(), QStringLiteral("Live TV"));
        QCOMPARE(item(QStringLiteral("sideTab1"))->property("text").toString(), QStringLiteral("Movies"));
        QCOMPARE(item(QStringLiteral("sideTab2"))->property("text").toString(), QStringLiteral("Series"));
        QVERIFY(!item(QStringLiteral("sideTab3")));
        QVERIFY(item(QStringLiteral("sideTab0"))->property("checked").toBool());
        QCOMPARE(item(QStringLiteral("sideSearch"))->property("placeholderText").toString(),
                 QStringLiteral("Search Live TV"));
        QVERIFY(shows(QStringLiteral("sideCategoryRow")));
        QCOMPARE(item(QStringLiteral("sideCategoryLabel"))->property("text").toString(), QStringLiteral("Sports"));

        QTRY_COMPARE(rowCount(), kSports);
        QVERIFY(!shows(QStringLiteral("sideEmpty")));
        QTRY_COMPARE(rowTop(channelKey(kPlaying)), 3.0 * kRow);
        QVERIFY(item(QStringLiteral("sideRow:") + channelKey(kPlaying))->property("current").toBool());
        QVERIFY(shows(QStringLiteral("sideRow:") + channelKey(kPlaying - 1)));
        QTRY_VERIFY(rowsView()->hasActiveFocus());

        // All channels: the playing one stays fourth.
        click(QStringLiteral("sideCategory"));
        click(QStringLiteral("sideCategory:__all"));
        QTRY_COMPARE(screen->sideList()->category(), QStringLiteral("__all"));
        QTRY_VERIFY(rowCount() > kSports);
        QTRY_COMPARE(rowTop(channelKey(kPlaying)), 3.0 * kRow);

        // The other tabs list their titles, none playing: the list's top.
        click(QStringLiteral("sideTab1"));
        QTRY_VERIFY(shows(QStringLiteral("sideRow:movie:1002")));
        QVERIFY(!shows(QStringLiteral("sideEmpty")));
        QCOMPARE(item(QStringLiteral("sideSearch"))->property("placeholderText").toString(),
                 QStringLiteral("Search Movies"));
        QVERIFY(item(QStringLiteral("sideTab1"))->property("checked").toBool());
        QVERIFY(!item(QStringLiteral("sideTab0"))->property("checked").toBool());
        click(QStringLiteral("sideTab2"));
        QTRY_VERIFY(shows(QStringLiteral("sideRow:series:501")));
        QVERIFY(shows(QStringLiteral("sideRow:series:502")));
        QVERIFY(!shows(QStringLiteral("sideEmpty")));
        QTRY_COMPARE(scrolled(), 0.0);

        // Back on Live the chosen category is kept; Down and Return pick
        // the row below the playing one.
        click(QStringLiteral("sideTab0"));
        QTRY_COMPARE(rowTop(channelKey(kPlaying)), 3.0 * kRow);
        click(QStringLiteral("sideCategory"));
        click(QStringLiteral("sideCategory:2"));
        QTRY_COMPARE(rowCount(), kSports);
        QTRY_COMPARE(rowTop(channelKey(kPlaying)), 3.0 * kRow);
        rowsView()->forceActiveFocus();
        QTest::keyClick(_h->window(), Qt::Key_Down);
        QTest::keyClick(_h->window(), Qt::Key_Return);
        QTRY_VERIFY(!screen->listOpen());
        const ChannelPtr next = screen->pendingChannel() ? screen->pendingChannel() : screen->channel();
        QCOMPARE(next->key, channelKey(kPlaying + 1));
    }

    // Typed at a person's pace, the whole word stays in the field and the
    // rows are what it finds in the section, whatever the category; the
    // category row hides meanwhile. The clear button brings the category's
    // rows back; a word that finds nothing says so.
    void typedSearch()
    {
        PlayerScreen *screen = openOn(channel(extraName(kPlaying)));
        QVERIFY(screen);
        QTRY_COMPARE(rowCount(), kSports);
        click(QStringLiteral("sideSearch"));
        QQuickItem *field = item(QStringLiteral("sideSearch"));
        QTRY_VERIFY(field->hasActiveFocus());
        typeSlowly(QStringLiteral("extra 1"), Qt::NoModifier, 50);
        QCOMPARE(field->property("text").toString(), QStringLiteral("extra 1"));
        QTRY_COMPARE(screen->sideList()->query(), QStringLiteral("extra 1"));
        QCOMPARE(field->property("text").toString(), QStringLiteral("extra 1"));
        // "Sports Extra 1" and 10 to 19.
        QTRY_COMPARE(rowCount(), 11);
        QVERIFY(shows(QStringLiteral("sideRow:") + channelKey(1)));
        QVERIFY(!shows(QStringLiteral("sideCategoryRow")));
        QVERIFY(shows(QStringLiteral("sideSearchClear")));

        typeSlowly(QStringLiteral("5"), Qt::NoModifier, 70);
        QCOMPARE(field->property("text").toString(), QStringLiteral("extra 15"));
        QTRY_COMPARE(rowCount(), 1);
        QVERIFY(shows(QStringLiteral("sideRow:") + channelKey(15)));

        click(QStringLiteral("sideSearchClear"));
        QCOMPARE(field->property("text").toString(), QString());
        QTRY_COMPARE(rowCount(), kSports);
        QVERIFY(shows(QStringLiteral("sideCategoryRow")));
        QTRY_COMPARE(rowTop(channelKey(kPlaying)), 3.0 * kRow);

        click(QStringLiteral("sideSearch"));
        QTRY_VERIFY(field->hasActiveFocus());
        typeSlowly(QStringLiteral("bbc one"), Qt::NoModifier, 40);
        QTRY_COMPARE(rowCount(), 1);
        QCOMPARE(field->property("text").toString(), QStringLiteral("bbc one"));
        typeSlowly(QStringLiteral("zzq"), Qt::NoModifier, 40);
        QTRY_COMPARE(rowCount(), 0);
        QVERIFY(shows(QStringLiteral("sideEmpty")));
        QCOMPARE(item(QStringLiteral("sideEmpty"))->property("text").toString(), QStringLiteral("No results found"));
        QCOMPARE(field->property("text").toString(), QStringLiteral("bbc onezzq"));
    }

    // An episode playing opens the Episodes tab on its season, its
    // episodes loaded from the provider, the playing one marked; no
    // search there.
    void episodesTab()
    {
        auto series = std::dynamic_pointer_cast<const Series>(_account->state().catalog()->item(QStringLiteral("series:501")));
        QVERIFY(series);
        QString error;
        const QString file = seekVideo(30, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        Episode episode;
        episode.id = QStringLiteral("5002");
        episode.season = 1;
        episode.number = 2;
        episode.title = QStringLiteral("Harbour Lights - S01E02 - High Water");
        VodTarget target;
        target.item = series;
        target.episode = episode;
        installCountingDownloads().copies.insert(target.offlineKey(), file);
        PlayerScreen *screen = openOn(nullptr, target);
        QVERIFY(screen);

        QVERIFY(shows(QStringLiteral("sideTab3")));
        QCOMPARE(item(QStringLiteral("sideTab3"))->property("text").toString(), QStringLiteral("Episodes"));
        QVERIFY(item(QStringLiteral("sideTab3"))->property("checked").toBool());
        QVERIFY(!shows(QStringLiteral("sideSearch")));
        QTRY_COMPARE_WITH_TIMEOUT(rowCount(), 2, 10000);
        QVERIFY(!shows(QStringLiteral("sideLoading")));
        QCOMPARE(item(QStringLiteral("sideCategoryLabel"))->property("text").toString(), QStringLiteral("Season 1"));
        QQuickItem *row = item(QStringLiteral("sideRow:ep:5002"));
        QVERIFY(row && row->property("current").toBool());
        QCOMPARE(item(QStringLiteral("sideRow:ep:5001"))->property("title").toString(),
                 QStringLiteral("S1 E1 · Harbour Lights - S01E01 - Low Tide"));
        QVERIFY(!shows(QStringLiteral("sideEmpty")));

        // The series' own tab: its row is the playing one.
        click(QStringLiteral("sideTab2"));
        QTRY_VERIFY(shows(QStringLiteral("sideRow:series:501")));
        QVERIFY(item(QStringLiteral("sideRow:series:501"))->property("current").toBool());
        QVERIFY(shows(QStringLiteral("sideSearch")));
    }

private:
    QTemporaryDir _data;
    std::unique_ptr<KitAccount> _account;
    std::unique_ptr<QmlHarness> _h;
};

ZELVO_PLAYER_TEST_MAIN(PlayerSidePanelTest)

#include "tst_playersidepanel.moc"
} // namespace tst_playersidepanel
