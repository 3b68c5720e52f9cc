// Item cards of a real account's catalogue under Xvfb: the channel card's
// logo box, qualities badge, name strip and initials; the poster card's
// progress bar, heart, watched badges and caption; the labels they
// announce, and taps, long presses and secondary clicks.
#include "ui/kit/kitaccount.h"

#include "data/langinfo.h"
#include "data/settings/settingsstore.h"
#include "data/userstore/userstore.h"
#include "support/testmain.h"
#include "ui/kit/cards/cardrules.h"
#include "ui/kit/l10n.h"
#include "ui/kit/cards/watchmarkrules.h"
#include "ui/viewtestkit.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_itemcards {

using namespace zelvo;
using namespace Qt::StringLiterals;

namespace {

// Shows item cards in a QML window bound to a test account and checks what they draw, announce and
// report. init() builds a fresh account and window for each test and hands two channel keys to the
// window, while the movie and series cards have fixed keys. Tests then write to the UserStore;
// AccountBound listens to the list and history versions, and its revision, passed to the cards,
// brings the change on screen. Because that takes a moment, the results are awaited with the QTRY
// macros and the cards looked up again. Presses and marking results come back through the window's
// own counters and its "marked" property.
const QByteArray kWindow = R"(
import QtQuick
import Zelvo.Kit

Window {
    id: root
    width: 900
    height: 500
    visible: true

    property string channelKey
    property string singleKey
    property real progress: -1
    property string subtitle
    property var marked: null
    function mark(key, watched) {
        WatchMarks.setItemWatched(root.contentItem, key, watched, ok => root.marked = ok);
    }
    property int taps: 0
    property int longPresses: 0

    AccountBound {
        id: bound
        listenables: ["listsVersion", "historyVersion"]
    }

    Row {
        x: 10
        y: 10
        spacing: 10

        ItemCard {
            objectName: "channel"
            width: 208
            height: 160
            itemKey: root.channelKey
            revision: bound.revision
            onTapped: root.taps++
            onLongPressed: root.longPresses++
        }
        ItemCard {
            objectName: "single"
            width: 208
            height: 160
            itemKey: root.singleKey
            revision: bound.revision
        }
        ItemCard {
            objectName: "movie"
            width: 160
            height: 240
            itemKey: "movie:1001"
            progress: root.progress
            subtitle: root.subtitle
            revision: bound.revision
            onTapped: root.taps++
            onLongPressed: root.longPresses++
        }
        ItemCard {
            objectName: "series"
            width: 160
            height: 240
            itemKey: "series:502"
            revision: bound.revision
        }
    }
    Row {
        x: 10
        y: 300
        spacing: 10
        LangBadge {
            objectName: "channelLang"
            itemKey: root.channelKey
            revision: bound.revision
        }
        WatchedChip {
            objectName: "chip"
            mark: bound.revision >= 0 ? WatchMarks.markOf("series:502") : ({})
        }
    }
}
)";

// The position is relative to the item's parent, so the expected rectangles are not scene
// coordinates.
QRectF boxOf(QQuickItem *item)
{
    return QRectF(item->x(), item->y(), item->width(), item->height());
}

} // namespace

class ItemCardsTest : public QObject {
    Q_OBJECT

    QTemporaryDir _data;
    // Declared before the harness, so that member destruction, which runs in reverse, also drops
    // the window before the account it reads.
    std::unique_ptr<test::KitAccount> _account;
    std::unique_ptr<test::QmlHarness> _h;

    QQuickWindow *window() const { return _h->window(); }
    // The ItemCard in the window carries the test's name, but the card drawn for its key is the
    // item in its "shown" property. That item can be replaced when the store changes, so call this
    // again after a change and do not keep the old pointer.
    QQuickItem *card(const char *name) const
    {
        return _h->item(QString::fromLatin1(name))->property("shown").value<QQuickItem *>();
    }
    // Gives null when the card has no such item, which the tests use to wait for badges and
    // initials that appear later.
    QQuickItem *in(QQuickItem *card, const char *name) const
    {
        return test::findItem(card, QString::fromLatin1(name));
    }
    // Dereferences the open account's store, so it may be called only after init() has opened the
    // account and before cleanup().
    UserStore &store() { return *_account->state().userStore(); }

private Q_SLOTS:
    void initTestCase()
    {
        // The returned text is the reason for the failure, and empty means that a display is
        // there. A failure here keeps Qt Test from running the test functions.
        QVERIFY2(test::missingDisplay().isEmpty(), qPrintable(test::missingDisplay()));
        QVERIFY2(test::missingSessionBus().isEmpty(), qPrintable(test::missingSessionBus()));
    }

    void init()
    {
        // Turns any warning into a failure, QML binding errors included. Qt Test forgets the
        // pattern at the end of each test function, so it has to be set here and not once in
        // initTestCase().
        QTest::failOnWarning(QRegularExpression(u".*"_s));
        // Without pictures: none of them is served, and the cards show
        // their stand-ins.
        const QString data = test::providerCopy(_data.path(), [](const QString &, QJsonDocument &json) {
            // Answers that are not lists are left as they are; the picture fields are removed from
            // list entries.
            if (!json.isArray())
                return;
            // Both the array and each object are copies. The loop therefore writes the object back
            // through the reference, and setArray() below puts the array back into the document;
            // without either step the pictures would stay.
            QJsonArray items = json.array();
            for (QJsonValueRef item : items) {
                QJsonObject object = item.toObject();
                object.remove(u"stream_icon"_s);
                object.remove(u"cover"_s);
                item = object;
            }
            json.setArray(items);
        });
        QVERIFY(!data.isEmpty());
        _account = std::make_unique<test::KitAccount>(data);
        QVERIFY(_account->start());
        // The catalogue searched below is there only after a successful opening.
        QCOMPARE(_account->open().kind, RefreshOutcomeKind::ok);
        QString several, single;
        for (const ChannelPtr &channel : _account->state().catalog()->channels) {
            // The first channel with at least three variants is taken. channelCards() expects "3
            // qualities" and the initials "BO" from it, so a change of the provider's data that
            // puts another channel first breaks that test.
            if (channel->variants.size() >= 3 && several.isEmpty())
                several = channel->key;
            // The tag is required because channelCards() checks that the shown name differs from
            // the full one. With several matches the last one wins.
            if (channel->variants.size() == 1 && channel->name.startsWith(u"TR:"_s))
                single = channel->key;
        }
        QVERIFY(!several.isEmpty() && !single.isEmpty());
        _h = std::make_unique<test::QmlHarness>();
        QVERIFY(_h->load(kWindow, u"ItemCards.qml"_s));
        // The keys are set after loading, so both channel cards start without one; the wait below
        // covers the time until all four cards are built.
        window()->setProperty("channelKey", several);
        window()->setProperty("singleKey", single);
        QTRY_VERIFY(card("channel") && card("single") && card("movie") && card("series"));
    }

    void cleanup()
    {
        // The window goes first, as its bindings still read the account.
        _h.reset();
        _account.reset();
    }

    void channelCards()
    {
        // The inner object name proves that the key led to a channel card and not to a poster.
        QQuickItem *bbc = card("channel");
        QCOMPARE(bbc->objectName(), u"channelCard"_s);
        // The map on the outer item holds the full name with its tag, the input for both the label
        // and the shortened name below.
        const QString name = _h->item(u"channel"_s)->property("card").toMap().value(u"name"_s).toString();
        // The logo area of 200 × 120 with the badge: the centred box.
        QCOMPARE(boxOf(in(bbc, "channelLogoArea")), QRectF(4, 4, 200, 120));
        // The box ends at 34 + 132 = 166, 3 px before the badge at 169. The same 34 px stay free
        // on the right, 200 - 166, which keeps the logo centred.
        QCOMPARE(boxOf(in(bbc, "channelLogo")), QRectF(34, 6, 132, 110));
        QQuickItem *badge = in(bbc, "channelQualities");
        QVERIFY(badge->isVisible());
        // The badge ends at 169 + 28 = 197, 3 px from the right edge of the 200 px wide area.
        QCOMPARE(boxOf(badge), QRectF(169, 3, 28, 16));
        QCOMPARE(bbc->property("label").toString(), name + u", 3 qualities"_s);
        // The name without its tag, in a strip of two lines.
        QCOMPARE(in(bbc, "channelName")->property("text").toString(), channelDisplayName(name));
        // 26 is the strip's height at text scale 1.0, 25.3 rounded up, so this holds only for
        // unscaled text.
        QCOMPARE(in(bbc, "channelName")->height(), 26.0);
        // No logo to load: the initials of the shown name.
        QTRY_VERIFY(in(bbc, "channelInitials"));
        QCOMPARE(in(bbc, "channelInitials")->property("text").toString(), u"BO"_s);

        // One variant: no badge, the whole padded area.
        QQuickItem *single = card("single");
        // The badge item exists for one variant too, but hidden, so visibility is checked and not
        // absence.
        QVERIFY(!in(single, "channelQualities")->isVisible());
        // 200 - 188 leaves 6 px on each side; 120 - 110 leaves 6 px above and 4 px below.
        QCOMPARE(boxOf(in(single, "channelLogo")), QRectF(6, 6, 188, 110));
        const QString singleName = _h->item(u"single"_s)->property("card").toMap().value(u"name"_s).toString();
        // The announced label keeps the tag that the name strip drops.
        QCOMPARE(single->property("label").toString(), singleName);
        // "TR: ..." shows without its tag.
        const QString shown = in(single, "channelName")->property("text").toString();
        QCOMPARE(shown, channelDisplayName(singleName));
        // Keeps the comparison above from passing for a name without a tag, which
        // channelDisplayName() returns unchanged.
        QVERIFY(shown != singleName);
    }

    void posterProgressAndMarks()
    {
        // The steps below build on one another: the progress of 0.5 and the watched state stay in
        // force for the later checks.
        QQuickItem *movie = card("movie");
        QCOMPARE(movie->objectName(), u"posterCard"_s);
        QQuickItem *progress = in(movie, "posterProgress");
        QVERIFY(!progress->isVisible());
        // The window starts with -1 for no progress, and 0 hides the bar as well. Plain bindings
        // follow a property at once, so these checks need no waiting.
        window()->setProperty("progress", 0.0);
        QVERIFY(!progress->isVisible());
        window()->setProperty("progress", 0.5);
        QVERIFY(progress->isVisible());
        QVERIFY(!in(movie, "posterMarkBox")->isVisible());

        // Played to its end: the check badge, no bar.
        store().saveProgress(u"movie:1001"_s, 5'760'000, 6'000'000);
        // 5,760,000 of 6,000,000 ms is 96 %, enough to count as watched. The card is looked up
        // again on each retry, as the badge may belong to a newly built one.
        QTRY_VERIFY(in(card("movie"), "watchedBadge"));
        movie = card("movie");
        // The window's progress is still 0.5 here, so it is the watched mark that hides the bar.
        QVERIFY(!in(movie, "posterProgress")->isVisible());
        QCOMPARE(in(movie, "posterMarkBox")->y(), 4.0);
        QVERIFY(!in(movie, "cardFavorite")->isVisible());
        QCOMPARE(movie->property("label").toString(), u"The Long Road (2019), Watched"_s);

        // A favourite: the heart, and the badge moves below it.
        store().toggleFavorite(u"movie:1001"_s);
        QTRY_VERIFY(in(card("movie"), "cardFavorite")->isVisible());
        // With the heart shown the badge sits 24 px lower, at 28 instead of 4.
        QCOMPARE(in(card("movie"), "posterMarkBox")->y(), 28.0);

        // A series with 3 of 10 known episodes: the count badge.
        store().rememberSeriesEpisodes(502, {u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s, u"f"_s, u"g"_s, u"h"_s,
                                             u"i"_s, u"j"_s});
        // The three ids are among the ten remembered above. Without that list there would be no
        // total to count against and so no badge.
        store().markEpisodesWatched(u"series:502"_s, {{u"a"_s, 1000}, {u"b"_s, 1000}, {u"c"_s, 1000}});
        QTRY_VERIFY(in(card("series"), "watchedCount"));
        // The text is taken from the badge's first child, so the order of the badge's children
        // matters here.
        QCOMPARE(in(card("series"), "watchedCount")->childItems().first()->property("text").toString(), u"3/10"_s);
        QCOMPARE(card("series")->property("label").toString(), u"Office Hours (2018), 3/10 watched"_s);
    }

    void posterCaption()
    {
        QQuickItem *movie = card("movie");
        // Titles off and no subtitle: no caption; the title is in the label.
        QVERIFY(!_account->state().settings().showPosterTitles());
        // The caption needs a subtitle or the title setting to be visible; here it has neither.
        QVERIFY(!in(movie, "posterCaption")->isVisible());
        QCOMPARE(movie->property("label").toString(), u"The Long Road (2019)"_s);
        // The subtitle alone opens the caption, and the title inside it stays hidden. In the label
        // the subtitle follows the year.
        window()->setProperty("subtitle", u"Yesterday"_s);
        QVERIFY(in(movie, "posterCaption")->isVisible());
        QVERIFY(in(movie, "posterSubtitle")->isVisible());
        QVERIFY(!in(movie, "posterTitle")->isVisible());
        QCOMPARE(movie->property("label").toString(), u"The Long Road (2019), Yesterday"_s);
        // With titles on, once the owner builds the card again.
        _account->state().settings().setShowPosterTitles(true);
        // The settings are not among the versions the window listens to. The favourite is toggled
        // only to raise the revision, so that the card reads the new setting.
        store().toggleFavorite(u"movie:1001"_s);
        QTRY_VERIFY(in(card("movie"), "posterTitle")->isVisible());
        QCOMPARE(in(card("movie"), "posterYear")->property("text").toString(), u"2019"_s);
    }

    void languageBadgeAndWatchedChip()
    {
        QQuickItem *movieBadge = in(card("movie"), "langBadge");
        // No preference set: no verdict, no space; a channel never has one.
        QVERIFY(!movieBadge->isVisible());
        QQuickItem *channelBadge = _h->item(u"channelLang"_s);
        // A width of 0 matters next to visibility, as the badge stands in rows where it would
        // otherwise leave a gap.
        QCOMPARE(channelBadge->width(), 0.0);
        // English is both the preferred language and the one stored for the movie, which gives the
        // verdict "match". The toggle after it raises the revision so that the badge reads both.
        _account->state().settings().setLangPrefs(LangPrefs{{u"en"_s}, {}, {}});
        store().setLangInfo(u"movie:1001"_s, LangInfo{{u"en"_s}, {}, {}});
        store().toggleFavorite(u"movie:1001"_s);
        movieBadge = in(card("movie"), "langBadge");
        QTRY_VERIFY(movieBadge->isVisible());
        QCOMPARE(movieBadge->property("match").toString(), u"match"_s);
        QCOMPARE(movieBadge->width(), 28.0);
        // Checked again now that a preference exists: the channel's badge stays empty because of
        // the item's kind.
        QCOMPARE(channelBadge->width(), 0.0);
        // A tap explains the verdict; OK closes it.
        _h->click(movieBadge);
        // The button does not exist before the dialog opens, so the lookup has to be tested before
        // isVisible() is called on it.
        QTRY_VERIFY(_h->item(u"langExplanationOk"_s) && _h->item(u"langExplanationOk"_s)->isVisible());
        QVERIFY(_h->item(u"langExplanationText"_s)->property("text").toString().startsWith(
            u"Matches your preferences."_s));
        // Searches anew on every call, so that the wait below can see the dialog disappear after
        // OK.
        const auto dialog = [this] {
            return window()->contentItem()->findChild<QObject *>(u"langExplanation"_s);
        };
        QCOMPARE(dialog()->property("title").toString(), u"Matching"_s);
        _h->click(_h->item(u"langExplanationOk"_s));
        QTRY_VERIFY(!dialog());

        // The chip: nothing for the empty mark, the counts, then "Watched".
        QQuickItem *chip = _h->item(u"chip"_s);
        QVERIFY(!chip->isVisible());
        QCOMPARE(chip->width(), 0.0);
        // Three known episodes, one of them watched, give "1/3 watched".
        store().rememberSeriesEpisodes(502, {u"x"_s, u"y"_s, u"z"_s});
        store().markEpisodesWatched(u"series:502"_s, {{u"x"_s, 1000}});
        QTRY_COMPARE(_h->item(u"watchedChipLabel"_s)->property("text").toString(), u"1/3 watched"_s);
        QVERIFY(chip->isVisible());
        // With y and z all three are watched, and the chip changes from the count to the plain
        // word.
        store().markEpisodesWatched(u"series:502"_s, {{u"y"_s, 1000}, {u"z"_s, 1000}});
        QTRY_COMPARE(_h->item(u"watchedChipLabel"_s)->property("text").toString(), u"Watched"_s);
    }

    void markingFromAView()
    {
        // A series loads its two episodes, then counts as watched.
        QMetaObject::invokeMethod(window(), "mark", Q_ARG(QVariant, u"series:501"_s), Q_ARG(QVariant, true));
        // "marked" starts as null, so true can come only from the callback of mark().
        QTRY_COMPARE(window()->property("marked"), QVariant(true));
        QVERIFY(store().isSeriesWatched(u"series:501"_s));
        // A channel cannot be marked.
        QMetaObject::invokeMethod(window(), "mark", Q_ARG(QVariant, window()->property("channelKey")),
                                  Q_ARG(QVariant, true));
        // The value is still true from the series, so the wait ends only when the callback reports
        // false; a refusal must be reported and not passed over in silence.
        QTRY_COMPARE(window()->property("marked"), QVariant(false));
    }

    void pressesReachTheOwner()
    {
        _h->click(card("channel"));
        QTRY_COMPARE(window()->property("taps").toInt(), 1);
        // A secondary click counts as a long press and must leave the tap counter alone. The
        // channel and movie cards share both counters.
        _h->click(card("movie"), Qt::RightButton);
        QTRY_COMPARE(window()->property("longPresses").toInt(), 1);
        QCOMPARE(window()->property("taps").toInt(), 1);
        QQuickItem *channel = card("channel");
        // The mouse events go to the window, so the card's centre has to be translated into scene
        // coordinates.
        const QPoint centre = channel->mapToScene(QPointF(channel->width() / 2, channel->height() / 2)).toPoint();
        QTest::mousePress(window(), Qt::LeftButton, {}, centre);
        // Longer than Qt's default press-and-hold interval of 800 ms.
        QTest::qWait(900);
        QTest::mouseRelease(window(), Qt::LeftButton, {}, centre);
        QTRY_COMPARE(window()->property("longPresses").toInt(), 2);
        // The release after a long press must not count as a tap too.
        QCOMPARE(window()->property("taps").toInt(), 1);
    }
};

ZELVO_TEST_MAIN(ItemCardsTest)

#include "tst_itemcards.moc"
} // namespace tst_itemcards
