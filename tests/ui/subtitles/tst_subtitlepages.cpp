// The two internet subtitle pages in the real root view under Xvfb, with
// real clicks and keys, against https stand-ins of both services: the
// services page's save and test, the own-key switch and a padded password
// across a restart on the keyring; the search page's query rules, source
// pill, layouts, overlapping searches and a download that closes it.
#include "ui/subtitles/subtitlebridge.h"
#include "features/subtitles/subtitleservices.h"
#include "support/fakeservice.h"
#include "ui/settings/settingstestkit.h"
#include "ui/subtitles/onlinesubtitlespage.h"
#include "ui/player/screen/playerscreen.h"
#include "support/testmain.h"

#include <QCoroTimer>
#include <QDesktopServices>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThreadPool>

namespace tst_subtitlepages {

using namespace zelvo;
using zelvo::test::FakeService;

// Where the services page's web links would have gone.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Filled in click order. The web link case compares the whole list, so a link opened twice
    // fails it just as a wrong address does.
    QList<QUrl> opened;
public Q_SLOTS:
    // Qt calls this by the name "open" given to setUrlHandler(), so it has to stay a slot taking
    // one QUrl. Renaming it alone would still compile, but no link would arrive here.
    void open(const QUrl &url) { opened.append(url); }
};

// Builds a search answer with one entry per id; no ids give {"data":[]}, an answer without
// results. Ids must be digits, since the same text also becomes the number in file_id: "2" gives
// id "2", release "Release 2" and file_id 2, while "abc" would give file_id 0.
QByteArray osReply(const QStringList &ids, const QString &language = QStringLiteral("en"))
{
    QJsonArray data;
    for (const QString &id : ids) {
        data.append(QJsonObject{{QStringLiteral("id"), id},
                                {QStringLiteral("attributes"),
                                 QJsonObject{{QStringLiteral("language"), language},
                                             {QStringLiteral("release"), QStringLiteral("Release ") + id},
                                             {QStringLiteral("download_count"), 12.0},
                                             {QStringLiteral("files"), QJsonArray{QJsonObject{{QStringLiteral("file_id"), id.toInt()}}}}}}});
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("data"), data}}).toJson(QJsonDocument::Compact);
}

// A keyring that answers the subtitle services' reads only once let go:
// their answer arrives while the user already types.
class HeldStorage : public MemorySecureStorage {
public:
    // True from the start, so that the first read already waits. The case clears it through a
    // plain pointer, and a waiting read notices at its next 10 ms step.
    bool held = true;
    // Keys without the "subsvc." prefix are read at once. The others wait in steps of 10 ms, at
    // most 1000 of them, so about 10 s. The value is fetched after the wait, so a write made
    // meanwhile is what gets read. The key is taken by value because the coroutine still needs it
    // after the caller has gone on.
    QCoro::Task<Result> read(QString key) override
    {
        // Bounded: a case that never lets go fails on its own waits.
        for (int step = 0; held && key.startsWith(QLatin1String("subsvc.")) && step < 1000; ++step)
            co_await QCoro::sleepFor(std::chrono::milliseconds(10));
        // The key may be moved away here but no earlier: the loop tests its prefix on every step.
        auto reading = MemorySecureStorage::read(std::move(key));
        const Result result = co_await std::move(reading);
        co_return result;
    }
};

// Both fakes live for the whole run and are started once, while init() resets their replies, the
// stored key and the facade for each case. Cases open a page through openServicesPage() or
// openSearchPage(), drive it by item name, then check the page, the stored values or the requests
// a fake has seen.
class SubtitlePagesTest : public test::SettingsViewTest {
    Q_OBJECT

    MemorySecureStorage *memory() const { return static_cast<MemorySecureStorage *>(&SecureStorage::instance()); }

    // Replaces the facade but leaves the secure storage alone, so the new one has to read its keys
    // again; cases use this as a restart. Call it after changing the storage and before opening a
    // page, or the page works with a facade from before the change.
    void freshServices()
    {
        SubtitleServices::setInstance(std::make_unique<SubtitleServices>(SubtitleServices::Hosts{_os.host(), _ss.host()}));
        // Set again on each new facade, under the case's own directory, so that downloads of one
        // case are not found by another.
        SubtitleServices::instance().setCacheDir(_dir->file(QStringLiteral("online_subtitles")));
    }

    // Returns false when the settings or the page don't appear in time; callers then leave the
    // case at once, as there is nothing to click.
    bool openServicesPage()
    {
        if (!startSettings())
            return false;
        click(QStringLiteral("settingsSubServices"));
        // The page's name is awaited before the stack's busy flag: right after the click the flag
        // may still be false because the move has not begun.
        return QTest::qWaitFor([this] { return topPage() == QLatin1String("subtitleServicesScreen"); })
            && QTest::qWaitFor([this] { return !stack()->property("busy").toBool(); });
    }

    // Replaces the field's text: click, wait for focus, select all, delete, then one key press per
    // character. Empty text therefore clears the field. Without the wait for focus the first keys
    // could go to another item. Only Latin-1 text works, since toLatin1() gives 0 for other
    // characters.
    void typeInto(const QString &field, const QString &text)
    {
        click(field);
        QTRY_VERIFY(item(field)->hasActiveFocus());
        QTest::keySequence(_window, QKeySequence::SelectAll);
        QTest::keyClick(_window, Qt::Key_Backspace);
        for (const QChar c : text)
            QTest::keyClick(_window, c.toLatin1());
    }

    // Needs the services page on top: the page object is taken from the top item and used without
    // a check for null.
    QStringList statusLines() const
    {
        return top()->property("page").value<QObject *>()->property("statusLines").toStringList();
    }

    // The search page over the settings page, opened as the player opens it.
    bool openSearchPage(const SubtitleQuery &query, int width = 1280, const std::function<void()> &before = {})
    {
        if (!startSettings())
            return false;
        // Runs when the settings exist but the search page doesn't yet, so that a case can change
        // a setting the page will read while it opens.
        if (before)
            before();
        // Resized before the page opens, so that it is laid out at the wanted width from the
        // beginning.
        _window->resize(width, 800);
        // Cleared before each opening, so that a later wait for _closed can't be met by an earlier
        // page.
        _result.reset();
        _closed = false;
        // The task is not awaited on purpose: a QCoro task starts running at once and goes on
        // after its handle is dropped. Awaiting it here would block until the page closes, and the
        // case has to click in the page first.
        runOpen(item(QStringLiteral("settingsScreen")), query);
        return QTest::qWaitFor([this] { return topPage() == QLatin1String("onlineSubtitlesScreen"); })
            && QTest::qWaitFor([this] { return !stack()->property("busy").toBool(); });
    }
    // The context and the query are taken by value, since this coroutine outlives the call in
    // openSearchPage(). _closed is set after _result, so a case that has seen _closed may read the
    // result.
    QCoro::Task<void> runOpen(QPointer<QQuickItem> context, SubtitleQuery query)
    {
        auto opening = OnlineSubtitlesPage::open(context, query);
        _result = co_await opening;
        _closed = true;
    }
    QObject *searchPage() const { return top()->property("page").value<QObject *>(); }
    // The OpenSubtitles fake's searches since init(), oldest first: searches()[2] is the third
    // one. Cases count them to know that a click or key has led to exactly one more request.
    QList<HttpRequest> searches() const { return _os.requests(QStringLiteral("/api/v1/subtitles")); }

    // A movie: season and episode stay unset, and cases that need a series add them to their own
    // copy. The two titles differ so that a check can tell which of them the page took.
    SubtitleQuery opener() const
    {
        SubtitleQuery query;
        query.title = QStringLiteral("Başlangıç");
        query.originalTitle = QStringLiteral("Inception");
        query.year = 2010;
        query.tmdbId = 27205;
        query.movieHash = QStringLiteral("0123456789abcdef");
        query.languages = {QStringLiteral("en")};
        return query;
    }

    FakeService _os;
    // Takes the second place in the facade's hosts. No case stores a key or sets a reply for it.
    FakeService _ss;
    // Meaningful once _closed is true; before that, empty just means that the page is still open.
    std::optional<FetchedSubtitle> _result;
    bool _closed = false;

private Q_SLOTS:
    void initTestCase()
    {
        requireDisplay();
        // start() returns its error as text and an empty string on success, so a failed start
        // prints its reason.
        QCOMPARE(_os.start(), QString());
        QCOMPARE(_ss.start(), QString());
    }
    void init()
    {
        beginSettingsCase();
        installSubtitlePages();
        // The fakes outlive the cases: requests left from the case before would upset the counts,
        // and a handler left behind would go on answering.
        for (FakeService *fake : {&_os, &_ss}) {
            fake->clearSeen();
            fake->setHandler({});
        }
        // memory() casts without a check, so the installed storage must be a MemorySecureStorage
        // here. The key goes in before freshServices(), so the facade finds it from its first
        // read.
        memory()->values.insert(QStringLiteral("subsvc.osKey"), QStringLiteral("own-key"));
        freshServices();
        _os.setReply(QStringLiteral("/api/v1/infos/formats"), FakeService::json("{}"));
        _os.setReply(QStringLiteral("/api/v1/subtitles"), FakeService::json(osReply({})));
        // Signing in is refused unless a case says otherwise, so a case that needs a working
        // account has to replace this reply.
        _os.setReply(QStringLiteral("/api/v1/login"), FakeService::json("{}", 401));
    }
    // The order matters: the window and its pages go first, then running pool jobs are waited for,
    // and only then is the facade dropped, so that no job is still at work when it goes. The
    // static screen hook and the link handler would otherwise carry over into the next case. The
    // handler is unset here too because a failed check leaves its case before the call there.
    void cleanup()
    {
        endSettingsCase();
        QThreadPool::globalInstance()->waitForDone();
        SubtitleServices::setInstance(nullptr);
        PlayerScreen::onlineSubtitlesScreen = nullptr;
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    }

    // A refused login shows its line; the sign-up button opens the web page.
    void wrongPasswordAndWebPage()
    {
        if (!openServicesPage())
            return;
        // Waits until the stored key has reached its field, so that typing starts on a page that
        // has finished filling itself.
        QTRY_COMPARE(item(QStringLiteral("osKey"))->property("text").toString(), QStringLiteral("own-key"));
        typeInto(QStringLiteral("osUser"), QStringLiteral("alice"));
        typeInto(QStringLiteral("osPass"), QStringLiteral("wrong"));
        click(QStringLiteral("subSvcSave"));
        QTRY_COMPARE(statusLines(), QStringList{QStringLiteral("OpenSubtitles: the key or the account was refused.")});
        QVERIFY(shownItem(QStringLiteral("subSvcStatus-OpenSubtitles: the key or the account was refused.")));

        UrlRecorder recorder;
        // From here on https links go to the recorder and not to the desktop's browser.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
        click(QStringLiteral("osSignUp"));
        QTRY_COMPARE(recorder.opened, QList<QUrl>{QUrl(QStringLiteral("https://www.opensubtitles.com/users/sign_up"))});
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    }

    // Save and test ends with a line whatever is set: a sign-in without a
    // key says the key is missing (and signs nowhere in), nothing at all
    // says that no service is set up.
    void saveAndTestAlwaysSaysSomething()
    {
        // init() has stored a key, and the facade made there may know it already. So the key is
        // removed and the facade replaced as well.
        memory()->values.remove(QStringLiteral("subsvc.osKey"));
        freshServices();
        if (!openServicesPage())
            return;
        typeInto(QStringLiteral("osUser"), QStringLiteral("alice"));
        typeInto(QStringLiteral("osPass"), QStringLiteral("secret"));
        click(QStringLiteral("subSvcSave"));
        QTRY_COMPARE(statusLines(), QStringList{QStringLiteral("OpenSubtitles: no API key entered.")});
        QVERIFY(shownItem(QStringLiteral("subSvcStatus-OpenSubtitles: no API key entered.")));
        // Checked after the status line has shown, when the save is over; earlier, an empty list
        // would prove nothing.
        QVERIFY(_os.requests(QStringLiteral("/api/v1/login")).isEmpty());

        typeInto(QStringLiteral("osUser"), QString());
        typeInto(QStringLiteral("osPass"), QString());
        click(QStringLiteral("subSvcSave"));
        // The text differs from the first save's line, so this wait can't be met by what was left
        // on the page.
        QTRY_COMPARE(statusLines(), QStringList{QStringLiteral("Saved. No subtitle service is set up: enter an "
                                                               "OpenSubtitles or SubSource API key.")});
    }

    // The switch off deletes the stored own key though the field keeps it.
    void ownKeyOffDeletesIt()
    {
        if (!openServicesPage())
            return;
        // The click below flips the switch, so it must be on first. It is on here because a key of
        // one's own is stored.
        QTRY_VERIFY(item(QStringLiteral("osOwnKey"))->property("checked").toBool());
        click(QStringLiteral("osOwnKey"));
        QTRY_VERIFY(!shownItem(QStringLiteral("osKey")));
        click(QStringLiteral("subSvcSave"));
        QObject *page = top()->property("page").value<QObject *>();
        // The stored key is looked up after busy has ended, as the deletion is part of the save.
        QTRY_VERIFY(!page->property("busy").toBool());
        QVERIFY(!memory()->values.contains(QStringLiteral("subsvc.osKey")));
        // The field keeps its text while the page is shown.
        QCOMPARE(page->property("ownKey").toString(), QStringLiteral("own-key"));
    }

    // The stored values come late: what was typed meanwhile stays, the
    // fields not typed in take the stored values, and a save asked before
    // they came waits for them, so that it blanks none.
    void typedBeforeTheStoredValues()
    {
        auto held = std::make_unique<HeldStorage>();
        // Kept because the storage moves into SecureStorage below; it stays valid as long as that
        // instance is installed.
        HeldStorage *storage = held.get();
        // Copied while memory() still reaches the old storage; this brings over the key stored by
        // init().
        storage->values = memory()->values;
        storage->values.insert(QStringLiteral("subsvc.osUser"), QStringLiteral("bob"));
        storage->values.insert(QStringLiteral("subsvc.osPass"), QStringLiteral("  old  "));
        SecureStorage::setInstanceForTest(std::move(held));
        freshServices();
        if (!openServicesPage())
            return;
        typeInto(QStringLiteral("osUser"), QStringLiteral("alice"));
        click(QStringLiteral("subSvcSave"));
        QObject *page = top()->property("page").value<QObject *>();
        // The reads are still held, so a busy page here means that the save is waiting for them
        // and has not written blank fields.
        QVERIFY(page->property("busy").toBool());
        storage->held = false;
        QTRY_VERIFY(!page->property("busy").toBool());
        // Field by field: the user was typed, so "alice" wins over the stored "bob". Password and
        // key were left alone, so they take the stored values, the blanks around "  old  "
        // included. The storage must then hold the same three values.
        QCOMPARE(item(QStringLiteral("osUser"))->property("text").toString(), QStringLiteral("alice"));
        QCOMPARE(item(QStringLiteral("osPass"))->property("text").toString(), QStringLiteral("  old  "));
        QCOMPARE(item(QStringLiteral("osKey"))->property("text").toString(), QStringLiteral("own-key"));
        QCOMPARE(storage->values.value(QStringLiteral("subsvc.osUser")), QStringLiteral("alice"));
        QCOMPARE(storage->values.value(QStringLiteral("subsvc.osPass")), QStringLiteral("  old  "));
        QCOMPARE(storage->values.value(QStringLiteral("subsvc.osKey")), QStringLiteral("own-key"));
    }

    // Stored on the keyring as typed, blanks and all, and signing in after
    // a restart (a new facade reading storage afresh).
    void paddedPasswordAfterRestart()
    {
        // A real keyring this time, under a name ending in the process id, so that runs side by
        // side don't share entries. memory() must not be used from here on, as its cast would be
        // wrong.
        SecureStorage::setInstanceForTest(
            std::make_unique<KeychainStorage>(QStringLiteral("ZelvoIPTV-test-%1").arg(QCoreApplication::applicationPid())));
        QCOMPARE(QCoro::waitFor(SecureStorage::instance().write(QStringLiteral("subsvc.osKey"), QStringLiteral("own-key"))).status,
                 SecureStorage::Status::ok);
        freshServices();
        // Accepts the password only with both blanks on each side; a trimmed one gets 401 and the
        // "works" line never comes. Other paths return nullopt, leaving them to the replies set in
        // init().
        _os.setHandler([](const HttpRequest &request) -> std::optional<FakeService::Reply> {
            if (request.path != QLatin1String("/api/v1/login"))
                return std::nullopt;
            const QJsonObject body = QJsonDocument::fromJson(request.body).object();
            const bool right = body.value(QStringLiteral("password")).toString() == QLatin1String("  pass word  ");
            return FakeService::json(right ? R"({"token": "t"})" : "{}", right ? 200 : 401);
        });
        // The fixed 401 from init() has to go, so that the handler decides about the sign-in.
        _os.clearReply(QStringLiteral("/api/v1/login"));
        if (!openServicesPage())
            return;
        typeInto(QStringLiteral("osUser"), QStringLiteral("alice"));
        typeInto(QStringLiteral("osPass"), QStringLiteral("  pass word  "));
        click(QStringLiteral("subSvcSave"));
        QTRY_COMPARE(statusLines(), QStringList{QStringLiteral("OpenSubtitles: works")});
        click(QStringLiteral("pageBack"));
        QTRY_VERIFY(topPage() != QLatin1String("subtitleServicesScreen"));
        QTRY_VERIFY(!stack()->property("busy").toBool());

        // The restart: nothing is typed after this, so the password in the second sign-in can come
        // from the keyring alone.
        freshServices();
        click(QStringLiteral("settingsSubServices"));
        QTRY_COMPARE(topPage(), QStringLiteral("subtitleServicesScreen"));
        QTRY_VERIFY(!stack()->property("busy").toBool());
        QTRY_COMPARE(item(QStringLiteral("osPass"))->property("text").toString(), QStringLiteral("  pass word  "));
        click(QStringLiteral("subSvcSave"));
        // The status line may still read "works" from the first save: the
        // second sign-in itself is what shows the reread password.
        QTRY_VERIFY(_os.requests(QStringLiteral("/api/v1/login")).size() >= 2);
        QTRY_COMPARE(statusLines(), QStringList{QStringLiteral("OpenSubtitles: works")});
        const QList<HttpRequest> logins = _os.requests(QStringLiteral("/api/v1/login"));
        QCOMPARE(QJsonDocument::fromJson(logins.last().body).object().value(QStringLiteral("password")).toString(),
                 QStringLiteral("  pass word  "));
        // Saves empty values at the end, because entries on a real keyring outlast the process.
        QCoro::waitFor(SubtitleServices::instance().accounts().save(std::nullopt, {}, {}, {}));
    }

    // The first search is the opener's; a cleared title searches the
    // opener's title with its tmdb id and hash; a typed one drops them; the
    // series switch off sends no season or episode.
    void queryRules()
    {
        // Season and episode make this a series, so the id is expected under parent_tmdb_id. Each
        // step then adds exactly one search, which is what makes the fixed indexes below valid.
        SubtitleQuery query = opener();
        query.season = 1;
        query.episode = 2;
        if (!openSearchPage(query))
            return;
        QTRY_COMPARE(searches().size(), 1);
        QCOMPARE(searches()[0].queryValue(QStringLiteral("parent_tmdb_id")), QStringLiteral("27205"));
        QCOMPARE(item(QStringLiteral("onlineTitle"))->property("text").toString(), QStringLiteral("Inception"));

        // Empty text counts as no title of the user's own, so the search falls back on the
        // opener's data, id and hash included.
        typeInto(QStringLiteral("onlineTitle"), QString());
        QTest::keyClick(_window, Qt::Key_Return);
        QTRY_COMPARE(searches().size(), 2);
        QCOMPARE(searches()[1].queryValue(QStringLiteral("parent_tmdb_id")), QStringLiteral("27205"));
        QCOMPARE(searches()[1].queryValue(QStringLiteral("moviehash")), QStringLiteral("0123456789abcdef"));
        QCOMPARE(searches()[1].queryValue(QStringLiteral("season_number")), QStringLiteral("1"));

        typeInto(QStringLiteral("onlineTitle"), QStringLiteral("Dune"));
        click(QStringLiteral("onlineSeries"));
        QTRY_VERIFY(!shownItem(QStringLiteral("onlineSeason")));
        click(QStringLiteral("onlineGo"));
        QTRY_COMPARE(searches().size(), 3);
        const HttpRequest typed = searches()[2];
        QCOMPARE(typed.queryValue(QStringLiteral("query")), QStringLiteral("dune"));
        // Both names are checked, since turning the series switch off could change the name under
        // which an id would be sent.
        QVERIFY(!typed.hasQueryItem(QStringLiteral("tmdb_id")) && !typed.hasQueryItem(QStringLiteral("parent_tmdb_id")));
        QVERIFY(!typed.hasQueryItem(QStringLiteral("moviehash")));
        QVERIFY(!typed.hasQueryItem(QStringLiteral("season_number")) && !typed.hasQueryItem(QStringLiteral("episode_number")));
        // The year is a field of its own: a typed title drops the id and the hash but keeps 2010.
        QCOMPARE(typed.queryValue(QStringLiteral("year")), QStringLiteral("2010"));
    }

    // A saved SubSource without its key: the pill says All with the
    // warning border, the note names SubSource, the search goes to all.
    void savedSourceWithoutKey()
    {
        if (!openSearchPage(opener(), 1280, [this] { settings().setOnlineSubtitleSource(QStringLiteral("subsource")); }))
            return;
        QQuickItem *pill = item(QStringLiteral("onlineSource"));
        QTRY_COMPARE(pill->property("text").toString(), QStringLiteral("All"));
        QVERIFY(pill->property("warn").toBool());
        QTRY_COMPARE(shownItem(QStringLiteral("onlineSourceNote"))->property("text").toString(),
                     QStringLiteral("SubSource has no API key yet: searching all services for now."));
        QVERIFY(shownItem(QStringLiteral("onlineSetKey")));
        // The search reaching the OpenSubtitles fake shows that the saved source did not narrow it
        // to SubSource.
        QTRY_COMPARE(searches().size(), 1);
    }

    // Rows come in pairs one pixel either side of a change. A movie goes to one row at 720 and a
    // series at 980. On reaching one row the button loses its text, which is back by 1100. With
    // two rows the text goes below 480.
    void layouts_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("series");
        QTest::addColumn<bool>("oneRow");
        QTest::addColumn<bool>("label");
        QTest::newRow("979 series") << 979 << true << false << true;
        QTest::newRow("980 series") << 980 << true << true << false;
        QTest::newRow("719 movie") << 719 << false << false << true;
        QTest::newRow("720 movie") << 720 << false << true << false;
        QTest::newRow("1100 movie") << 1100 << false << true << true;
        QTest::newRow("479 movie") << 479 << false << false << false;
        QTest::newRow("480 movie") << 480 << false << false << true;
    }
    void layouts()
    {
        QFETCH(int, width);
        QFETCH(bool, series);
        QFETCH(bool, oneRow);
        QFETCH(bool, label);
        SubtitleQuery query = opener();
        // An episode alone is enough for a series; the season field must then show even though no
        // season is set.
        if (series)
            query.episode = 3;
        if (!openSearchPage(query, width))
            return;
        QTRY_COMPARE(top()->width(), qreal(width));
        QTRY_COMPARE(top()->property("oneRow").toBool(), oneRow);
        // The property can change before the items have moved, so positions are read one frame
        // later.
        nextFrame();
        QQuickItem *title = item(QStringLiteral("onlineTitle"));
        QQuickItem *choices = item(QStringLiteral("onlineChoices"));
        const qreal titleY = title->mapToScene(QPointF()).y();
        const qreal choicesY = choices->mapToScene(QPointF()).y();
        // The choices count as below when their top lies past the middle of the title field. With
        // the title at 100 and 40 high the limit is 120: choices at 104 share its row, choices at
        // 150 are under it.
        QCOMPARE(choicesY > titleY + title->height() / 2, !oneRow);
        QCOMPARE(item(QStringLiteral("onlineGo"))->property("text").toString().isEmpty(), !label);
        QCOMPARE(item(QStringLiteral("onlineSeason"))->isVisible(), series);
    }

    // A slow older search finishing after a newer one leaves the newer
    // results; a row's download closes the page with its subtitle.
    void overlappingSearchesThenDownload()
    {
        // Queued answers are used up in order: the opener's search gets id 1 after 1500 ms, the
        // next one gets ids 2 and 3 at once.
        _os.enqueue(QStringLiteral("/api/v1/subtitles"), FakeService::Reply{200, osReply({QStringLiteral("1")}), {{"Content-Type", "application/json"}}, 1500});
        _os.enqueue(QStringLiteral("/api/v1/subtitles"), FakeService::json(osReply({QStringLiteral("2"), QStringLiteral("3")})));
        // The download takes two steps: this reply names the file and gives a link back to the
        // same fake, which then serves the text below.
        _os.setReply(QStringLiteral("/api/v1/download"),
                     FakeService::json(QJsonDocument(QJsonObject{{QStringLiteral("link"), _os.baseUrl() + QStringLiteral("/f.srt")},
                                                                 {QStringLiteral("file_name"), QStringLiteral("Chosen.en.srt")}})
                                           .toJson(QJsonDocument::Compact)));
        _os.setReply(QStringLiteral("/f.srt"), FakeService::Reply{200, "1\n00:00:01,000 --> 00:00:02,000\nHello\n", {}});
        if (!openSearchPage(opener()))
            return;
        // The first search must have arrived before the second is sent, or the slow answer could
        // go to the wrong one.
        QTRY_COMPARE(searches().size(), 1);
        click(QStringLiteral("onlineTitle"));
        QTest::keyClick(_window, Qt::Key_Return);
        QTRY_COMPARE(searches().size(), 2);
        // A second row can come only from the newer answer, as the older one holds a single
        // result.
        QTRY_VERIFY(shownItem(QStringLiteral("onlineResult1")));
        // The older answer arrives after 1.5 s and is dropped.
        QTRY_VERIFY_WITH_TIMEOUT(_os.seen().first().answeredMs >= 0, 5000);
        // The time is noted when the fake has answered; the page needs a moment more to receive
        // it, and without this wait the checks below could pass too early.
        QTest::qWait(100);
        QCOMPARE(searchPage()->property("results").toList().size(), 2);
        QCOMPARE(searchPage()->property("results").toList()[0].toMap().value(QStringLiteral("id")).toString(), QStringLiteral("2"));

        click(QStringLiteral("onlineResult0"));
        QTRY_VERIFY(_closed);
        QTRY_VERIFY(topPage() != QLatin1String("onlineSubtitlesScreen"));
        QVERIFY(_result);
        QCOMPARE(_result->name, QStringLiteral("Chosen.en.srt"));
        QVERIFY(_result->bytes.contains("Hello"));
        // Picked by hand: what later automatic picks of the query load.
        QThreadPool::globalInstance()->waitForDone();
        // An equal query built anew, so the entry has to be found by what the query holds. A
        // missing entry gives an empty name and fails the comparison.
        SubtitleQuery later = opener();
        QCOMPARE(SubtitleServices::instance()._readCache(later).value_or(FetchedSubtitle{}).name, QStringLiteral("Chosen.en.srt"));
    }

    // A service that failed says so on its own: "nothing in these
    // languages" shows only when every service answered.
    void emptyOnlyWhenEveryServiceAnswered()
    {
        _os.setReply(QStringLiteral("/api/v1/subtitles"), FakeService::json("{}", 503));
        if (!openSearchPage(opener()))
            return;
        const QString failure = QStringLiteral("OpenSubtitles: couldn't reach the service.");
        QTRY_VERIFY(shownItem(QStringLiteral("onlineFailure-") + failure));
        // Asked after the failure line has shown, when the search is over; before that the empty
        // line would be missing anyway.
        QVERIFY(!shownItem(QStringLiteral("onlineEmpty")));
        QCOMPARE(searchPage()->property("emptyText").toString(), QString());

        _os.setReply(QStringLiteral("/api/v1/subtitles"), FakeService::json(osReply({})));
        click(QStringLiteral("onlineTitle"));
        QTest::keyClick(_window, Qt::Key_Return);
        QTRY_VERIFY(shownItem(QStringLiteral("onlineEmpty")));
        QCOMPARE(item(QStringLiteral("onlineEmpty"))->property("text").toString(),
                 QStringLiteral("No subtitles in these languages. Change the title or the year and search again."));
        // The second search must also take away the failure line of the first.
        QVERIFY(!shownItem(QStringLiteral("onlineFailure-") + failure));
    }
};

ZELVO_TEST_MAIN(SubtitlePagesTest)

#include "tst_subtitlepages.moc"
} // namespace tst_subtitlepages
