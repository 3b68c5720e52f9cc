// The television's option dialog and a catalogue item's watched marks under
// Xvfb with real keys, on a real account of the loopback provider: the
// first focus, the OK that opened the dialog, Back; the options a series or
// a movie offers, what choosing them marks and the bar each leaves; the
// play-position clock.
#include "ui/kit/kitaccount.h"

#include "data/userstore/userstore.h"
#include "support/settle.h"
#include "support/testmain.h"
#include "tv/ui/kit/dialogs/tvdialogs.h"
#include "tv/ui/kit/dialogs/tvmessenger.h"
#include "tv/ui/kit/options/tvoptions.h"
#include "tvkeysupport.h"
#include "ui/viewtestkit.h"

#include <QCoroTask>
#include <QGuiApplication>

namespace tst_tvoptions {

using namespace zelvo;
using namespace Qt::StringLiterals;

namespace {

const QByteArray kWindow = R"(
import QtQuick
import Zelvo.Tv.Kit
Window {
    id: root
    width: 1280; height: 720; visible: true
    property var answers: []
    property var options: []
    property string focusId
    // The long press of a page: OK held on a title opens its options.
    function ask() {
        TvOptions.show(anchor, "The Long Road", root.options, root.focusId, "",
                       id => { root.answers = root.answers.concat([id === undefined ? "none" : id]); });
    }
    function markKeys(key, keys) {
        TvOptions.itemOptions(anchor, key, keys, changed => { root.answers = root.answers.concat([changed]); });
    }
    TvRoute {
        anchors.fill: parent
        focus: true
        TvButton { id: anchor; objectName: "anchor"; text: "Open"; autofocus: true; longPressable: true
                   onLongPressed: root.ask() }
    }
}
)";

QList<TvOption> threeOptions()
{
    return {{u"check_circle"_s, u"on"_s, u"Mark as watched"_s},
            {u"playlist_add_check"_s, u"upTo"_s, u"Mark watched up to here"_s},
            {u"download"_s, u"dl"_s, u"Download"_s}};
}

QVariantList asMaps(const QList<TvOption> &options)
{
    return TvOptions::properties({}, options, {}, {}).value(u"options"_s).toList();
}

} // namespace

class TvOptionsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::KitAccount> _account;
    std::unique_ptr<test::QmlHarness> _harness;
    QQuickWindow *_window = nullptr;

    QQuickItem *item(const QString &name) const { return _harness->item(name); }
    QQuickItem *anchor() const { return item(u"anchor"_s); }
    // Focused, and the dialog laid out (its column places the buttons
    // before the first frame): the moment a viewer could press a key.
    bool focusedOn(const QString &name) const
    {
        QQuickItem *found = item(name);
        QQuickItem *cancel = item(u"tvOptionsCancel"_s);
        const bool placed = !cancel || cancel->y() > 0 || shownOptions().isEmpty();
        return found && found->isVisible() && found->hasActiveFocus() && placed;
    }
    void press(Qt::Key key) { test::tvKeyTap(_window, key); }
    QVariantList answers() const { return _window->property("answers").toList(); }
    ItemPtr catalogItem(const QString &key) const { return AppState::instance().catalog()->item(key); }
    UserStore &store() const { return *AppState::instance().userStore(); }

    // The ids of the option buttons shown, in their order.
    QStringList shownOptions() const
    {
        QStringList ids;
        QQuickItem *column = item(u"tvOptionsButtons"_s);
        for (QQuickItem *child : column ? column->childItems() : QList<QQuickItem *>()) {
            if (child->objectName().startsWith(u"tvOption."_s))
                ids.append(child->objectName().mid(9));
        }
        return ids;
    }

    QCoro::Task<void> ask(std::optional<std::optional<QString>> *answer, QList<TvOption> options,
                          std::optional<QString> focus)
    {
        *answer = co_await showTvOptions(anchor(), u"The Long Road"_s, options, focus, u"Two of three left"_s);
    }

    QCoro::Task<void> mark(std::optional<bool> *answer, ItemPtr target, ItemList list)
    {
        *answer = co_await tvItemOptions(anchor(), target, list);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(test::missingSessionBus().isEmpty(), qPrintable(test::missingSessionBus()));
    }

    void init()
    {
        _account = std::make_unique<test::KitAccount>();
        QVERIFY(_account->start());
        QCOMPARE(_account->open().kind, RefreshOutcomeKind::ok);
        _harness = std::make_unique<test::QmlHarness>();
        _window = _harness->load(kWindow);
        QVERIFY(_window);
        QTRY_VERIFY(anchor()->hasActiveFocus());
        TvMessenger::instance().setAttached(true);
    }

    void cleanup()
    {
        TvMessenger::instance().resetForTest();
        _harness.reset();
        _account.reset();
    }

    // The first focus and the primary option: the one named, the first
    // when the name matches nothing or none is given, Cancel when there
    // are no options. Down then OK answers the next one's id.
    void firstFocus_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("focus"); // "-": not given
        QTest::addColumn<QString>("focused");
        QTest::addColumn<QString>("afterDown"); // "-": none
        QTest::newRow("named") << 3 << u"upTo"_s << u"tvOption.upTo"_s << u"dl"_s;
        QTest::newRow("matching nothing") << 3 << u"gone"_s << u"tvOption.on"_s << u"upTo"_s;
        QTest::newRow("not given") << 3 << u"-"_s << u"tvOption.on"_s << u"upTo"_s;
        // Down from the last button stays there: Cancel answers none.
        QTest::newRow("no options") << 0 << u"-"_s << u"tvOptionsCancel"_s << u"-"_s;
    }

    void firstFocus()
    {
        QFETCH(int, count);
        QFETCH(QString, focus);
        QFETCH(QString, focused);
        QFETCH(QString, afterDown);
        const QList<TvOption> options = threeOptions().mid(0, count);
        std::optional<std::optional<QString>> answer;
        auto task = ask(&answer, options, focus == u"-" ? std::nullopt : std::optional(focus));
        QTRY_VERIFY(focusedOn(focused));
        for (const TvOption &option : options) {
            const QString name = u"tvOption."_s + option.id;
            QCOMPARE(item(name)->property("primary").toBool(), name == focused);
            QCOMPARE(item(name)->property("text").toString(), option.label);
        }
        QVERIFY(!item(u"tvOptionsCancel"_s)->property("primary").toBool());
        QCOMPARE(item(u"tvOptionsCancel"_s)->property("text").toString(), u"Cancel"_s);
        QCOMPARE(item(u"tvOptionsTitle"_s)->property("text").toString(), u"The Long Road"_s);
        QCOMPARE(item(u"tvOptionsNote"_s)->property("text").toString(), u"Two of three left"_s);
        press(Qt::Key_Down);
        press(Qt::Key_Return);
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(answer->value_or(u"-"_s), afterDown);
        QTRY_VERIFY(anchor()->hasActiveFocus());
    }

    // Cancel and Back answer none.
    void cancelAndBack()
    {
        for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Back}) {
            std::optional<std::optional<QString>> answer;
            auto task = ask(&answer, threeOptions(), std::nullopt);
            QTRY_VERIFY(focusedOn(u"tvOption.on"_s));
            press(key);
            QTRY_VERIFY(answer.has_value());
            QCOMPARE(*answer, std::optional<QString>());
        }
        std::optional<std::optional<QString>> answer;
        auto task = ask(&answer, threeOptions(), u"dl"_s);
        QTRY_VERIFY(focusedOn(u"tvOption.dl"_s));
        press(Qt::Key_Down);
        QTRY_VERIFY(focusedOn(u"tvOptionsCancel"_s));
        press(Qt::Key_Return);
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(*answer, std::optional<QString>());
        QCOMPARE(TvDialogs::instance().openCount(), 0);
    }

    // The QML form, opened by a long press on the page: the rest of that
    // held OK and its release choose nothing; a fresh OK chooses the
    // focused option. Menu opens it too.
    void heldOkThatOpenedItChoosesNothing()
    {
        _window->setProperty("options", asMaps(threeOptions()));
        _window->setProperty("focusId", u"upTo"_s);
        test::tvKeyDown(_window, Qt::Key_Return);
        test::tvKeyRepeat(_window, Qt::Key_Return);
        QTRY_VERIFY(focusedOn(u"tvOption.upTo"_s));
        for (int i = 0; i < 6; ++i)
            test::tvKeyRepeat(_window, Qt::Key_Return);
        test::tvKeyUp(_window, Qt::Key_Return);
        QTest::qWait(100);
        QVERIFY(answers().isEmpty());
        QCOMPARE(TvDialogs::instance().openCount(), 1);
        press(Qt::Key_Return);
        QTRY_COMPARE(answers(), QVariantList{u"upTo"_s});

        // Back in the QML form: undefined.
        _window->setProperty("focusId", QString());
        QTRY_VERIFY(anchor()->hasActiveFocus());
        press(Qt::Key_Menu);
        QTRY_VERIFY(focusedOn(u"tvOption.on"_s));
        press(Qt::Key_Escape);
        QTRY_COMPARE(answers().size(), 2);
        QCOMPARE(answers().at(1).toString(), u"none"_s);
    }

    // What a series offers by its watched episodes (501 has two).
    void seriesOptions_data()
    {
        QTest::addColumn<int>("watched");
        QTest::addColumn<QStringList>("options");
        QTest::newRow("none watched") << 0 << QStringList{u"on"_s};
        QTest::newRow("one of two") << 1 << QStringList{u"on"_s, u"off"_s};
        QTest::newRow("both") << 2 << QStringList{u"off"_s};
    }

    void seriesOptions()
    {
        QFETCH(int, watched);
        QFETCH(QStringList, options);
        store().rememberSeriesEpisodes(501, {u"5001"_s, u"5002"_s});
        QList<QPair<QString, qint64>> marks;
        for (int i = 1; i <= watched; ++i)
            marks.append({u"500"_s + QString::number(i), 1000});
        store().markEpisodesWatched(u"series:501"_s, marks);
        // A series is never part of a run of movies, even in a list.
        const ItemList row{catalogItem(u"movie:1001"_s), catalogItem(u"series:501"_s)};
        std::optional<bool> answer;
        auto task = mark(&answer, catalogItem(u"series:501"_s), row);
        QTRY_VERIFY(focusedOn(u"tvOption."_s + options.first()));
        QCOMPARE(shownOptions(), options);
        QCOMPARE(item(u"tvOptionsTitle"_s)->property("text").toString(), u"Harbour Lights"_s);
        press(Qt::Key_Escape);
        QTRY_COMPARE(answer, std::optional(false));
        QCOMPARE(store().watchedEpisodeCount(u"series:501"_s), watched);
    }

    // Marking a whole series loads its episodes; "off" clears them.
    void seriesMarks()
    {
        std::optional<bool> answer;
        auto task = mark(&answer, catalogItem(u"series:501"_s), {});
        QTRY_VERIFY(focusedOn(u"tvOption.on"_s));
        press(Qt::Key_Return);
        QTRY_COMPARE(answer, std::optional(true));
        QVERIFY(store().isSeriesWatched(u"series:501"_s));
        QCOMPARE(TvMessenger::instance().text(), u"Marked as watched"_s);

        answer.reset();
        task = mark(&answer, catalogItem(u"series:501"_s), {});
        QTRY_VERIFY(focusedOn(u"tvOption.off"_s));
        QCOMPARE(shownOptions(), QStringList{u"off"_s});
        press(Qt::Key_Return);
        QTRY_COMPARE(answer, std::optional(true));
        QCOMPARE(store().watchedEpisodeCount(u"series:501"_s), 0);
        QCOMPARE(TvMessenger::instance().text(), u"Marked as unwatched"_s);
    }

    // A series whose episodes do not load marks nothing and says so.
    void failedSeriesFetch()
    {
        _account->provider().setStatus(u"/player_api.php?*action=get_series_info*"_s, 500);
        std::optional<bool> answer;
        auto task = mark(&answer, catalogItem(u"series:501"_s), {});
        QTRY_VERIFY(focusedOn(u"tvOption.on"_s));
        press(Qt::Key_Return);
        QTRY_COMPARE(answer, std::optional(false));
        QCOMPARE(TvMessenger::instance().text(), u"Couldn't load the episodes. Try again."_s);
        QVERIFY(TvMessenger::instance().shown());
        QCOMPARE(store().watchedEpisodeCount(u"series:501"_s), 0);
        // The bar goes after 2 s.
        QTest::qWait(1500);
        QVERIFY(TvMessenger::instance().shown());
        QTRY_VERIFY_WITH_TIMEOUT(!TvMessenger::instance().shown(), 1500);
    }

    // Up to here: the movies of the row up to the chosen one, in one change;
    // the first of its row marks only itself; outside its row it is not
    // offered.
    void moviesUpToHere_data()
    {
        QTest::addColumn<QStringList>("row");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QStringList>("marked");
        const QStringList row{u"movie:1001"_s, u"series:501"_s, u"movie:1002"_s};
        QTest::newRow("last of its row") << row << u"movie:1002"_s
                                         << QStringList{u"movie:1001"_s, u"movie:1002"_s};
        QTest::newRow("first of its row") << row << u"movie:1001"_s << QStringList{u"movie:1001"_s};
        QTest::newRow("not in the list") << QStringList{u"movie:1001"_s} << u"movie:1002"_s << QStringList();
    }

    void moviesUpToHere()
    {
        QFETCH(QStringList, row);
        QFETCH(QString, chosen);
        QFETCH(QStringList, marked);
        ItemList list;
        for (const QString &key : row)
            list.append(catalogItem(key));
        QVERIFY(!list.contains(nullptr));
        const qint64 history = store().historyVersion();
        std::optional<bool> answer;
        auto task = mark(&answer, catalogItem(chosen), list);
        QTRY_VERIFY(focusedOn(u"tvOption.on"_s));
        if (marked.isEmpty()) {
            QCOMPARE(shownOptions(), QStringList{u"on"_s});
            press(Qt::Key_Escape);
            QTRY_COMPARE(answer, std::optional(false));
            return;
        }
        QCOMPARE(shownOptions(), (QStringList{u"on"_s, u"upTo"_s}));
        press(Qt::Key_Down);
        press(Qt::Key_Return);
        QTRY_COMPARE(answer, std::optional(true));
        for (const QString &key : {u"movie:1001"_s, u"movie:1002"_s})
            QCOMPARE(store().isWatched(key), marked.contains(key));
        QCOMPARE(store().historyVersion(), history + 1);
        QCOMPARE(TvMessenger::instance().text(), u"Marked as watched"_s);
    }

    // A watched movie offers "Mark as unwatched"; through the QML form by
    // keys.
    void watchedMovieByKeys()
    {
        store().markWatched(u"movie:1002"_s);
        const QVariant row = QStringList{u"movie:1001"_s, u"movie:1002"_s};
        QMetaObject::invokeMethod(_window, "markKeys", Q_ARG(QVariant, u"movie:1002"_s), Q_ARG(QVariant, row));
        QTRY_VERIFY(focusedOn(u"tvOption.off"_s));
        QCOMPARE(shownOptions(), (QStringList{u"off"_s, u"upTo"_s}));
        QCOMPARE(item(u"tvOption.off"_s)->property("text").toString(), u"Mark as unwatched"_s);
        QCOMPARE(item(u"tvOption.upTo"_s)->property("text").toString(), u"Mark watched up to here"_s);
        press(Qt::Key_Return);
        QTRY_COMPARE(answers(), QVariantList{true});
        QVERIFY(!store().isWatched(u"movie:1002"_s));
        QCOMPARE(TvMessenger::instance().text(), u"Marked as unwatched"_s);
    }

    // A channel, and any item without an account, open nothing.
    void nothingToMark()
    {
        const ItemPtr channel = AppState::instance().catalog()->channels.first();
        QCOMPARE(test::run(tvItemOptions(anchor(), channel, {channel})).value, std::optional(false));
        QCOMPARE(TvDialogs::instance().openCount(), 0);
        const ItemPtr movie = catalogItem(u"movie:1001"_s);
        QCoro::waitFor(AppState::instance().deleteProfile(*AppState::instance().profile()));
        QVERIFY(!AppState::instance().userStore());
        QCOMPARE(test::run(tvItemOptions(anchor(), movie, {movie})).value, std::optional(false));
        QCOMPARE(TvDialogs::instance().openCount(), 0);
    }

    void clock_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << u"00:00"_s;
        QTest::newRow("below a minute, cut") << qint64(59'999) << u"00:59"_s;
        QTest::newRow("just under an hour") << qint64(3'599'000) << u"59:59"_s;
        QTest::newRow("4:59") << qint64(299'000) << u"04:59"_s;
        QTest::newRow("an hour") << qint64(3'600'000) << u"1:00:00"_s;
        QTest::newRow("ten hours") << qint64(36'061'000) << u"10:01:01"_s;
        QTest::newRow("negative") << qint64(-5000) << u"00:00"_s;
    }

    void clock()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(tvClock(ms), text);
    }
};

ZELVO_TEST_FUNCTION(tst_tvoptions)(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    prepareProcess(app);
    TvOptionsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tvoptions.moc"
} // namespace tst_tvoptions
