// The network player's queue under Xvfb with real libmpv on files ffmpeg
// made: openers that answer none or hang, Previous and Next, the queue
// panel and its keys, the up-next card early (10 s before the end, at a
// "Credits" chapter) and at the end, the end of a file without a next one,
// the resume point of a queued file, the error card of a first open that
// fails, and the options and audio sheets.
#include "app/entry.h"
#include "data/settings/settingsstore.h"
#include "features/subtitles/subtitleservices.h"
#include "features/mediasources/tv/tvmediaresume.h"
#include "player/mediafiles.h"
#include "player/mpv/mpvplayer.h"
#include "player/slots/openplaybacks.h"
#include "player/sleeptimer.h"
#include "state/appstate.h"
#include "support/testenv.h"
#include "support/testmain.h"
#include "ui/homemedia/homemediastores.h"
#include "ui/homemedia/player/networkplayer.h"
#include "ui/viewtestkit.h"

#include <QCoroTimer>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

namespace tst_networkqueue {

using namespace zelvo;
using namespace std::chrono_literals;

namespace {

// What each opener of a queue does.
struct Opener {
    std::optional<QString> answer; // none: the file cannot be played
    bool hold = false;             // answers only once released
};

// The internet services as the player asks them: one answer, every query kept.
class RecordingServices : public SubtitleServices {
public:
    QList<SubtitleQuery> queries;
    QCoro::Task<std::optional<FetchedSubtitle>> autoFind(SubtitleQuery query) override
    {
        queries.append(query);
        co_return FetchedSubtitle{QStringLiteral("found.srt"), "1\n00:00:00,000 --> 00:00:30,000\nonline\n",
                                  QStringLiteral("tr"), QStringLiteral("opensubtitles")};
    }
};

// Serves one file over HTTP/1.0 to every request, once listening.
class FileServer : public QTcpServer {
public:
    QByteArray body;
    FileServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    socket->write("HTTP/1.0 200 OK\r\nContent-Type: video/x-matroska\r\nContent-Length: "
                                  + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
            }
        });
    }
};

struct Calls {
    QList<int> asked;
    QList<bool> goneAtEnd; // the gone test when each opener came back
    bool released = false;
};

} // namespace

class NetworkQueueTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::SupportDir> _support;
    std::unique_ptr<test::QmlHarness> _harness;
    QPointer<NetworkPlayerArgs> _args;
    std::shared_ptr<Calls> _calls;
    QString _clip;   // 20 s
    QString _long;   // 30 min, no credits chapter
    QString _movie;  // 2 h, "Credits" at 1:50:00
    QString _voices; // two audio tracks, "tur" and "eng"
    QStringList _thumbnails; // the artwork of the queue's files, by index

    NetworkPlayerScreen *player() const
    {
        return _harness ? qobject_cast<NetworkPlayerScreen *>(_harness->item(QStringLiteral("networkPlayerItem"))) : nullptr;
    }
    MpvPlayer *mpv() const { return player() ? player()->_activePlayer() : nullptr; }
    double position() const { return mpv() ? mpv()->position().value_or(-1) : -1; }
    QQuickItem *item(const QString &name) const { return _harness->item(name); }
    void key(int key) { QTest::keyClick(_harness->window(), Qt::Key(key)); }
    void click(const QString &name)
    {
        QQuickItem *target = nullptr;
        QTRY_VERIFY2((target = item(name)) && target->isVisible(), qPrintable(name));
        QVERIFY(test::waitFrameSwapped(_harness->window()));
        // Found again: a model change during that frame may have made it anew.
        QVERIFY2((target = item(name)) && target->isVisible(), qPrintable(name));
        _harness->click(target);
    }

    // In the same place over two frames.
    bool settled(const QString &name)
    {
        QQuickItem *target = item(name);
        if (!target)
            return false;
        const QPointF before = target->mapToScene({0, 0});
        test::waitFrameSwapped(_harness->window());
        test::waitFrameSwapped(_harness->window());
        target = item(name);
        return target && target->mapToScene({0, 0}) == before;
    }

    QueuedFile file(int i, Opener opener)
    {
        QueuedFile f;
        f.id = QStringLiteral("f%1").arg(i);
        f.title = QStringLiteral("File %1").arg(i + 1);
        f.key = QStringLiteral("queue\x1f") + f.id;
        if (i < _thumbnails.size())
            f.thumbnail = _thumbnails.at(i);
        std::shared_ptr<Calls> calls = _calls;
        f.resolve = [calls, i, opener](QueuedFile::StillWanted gone) -> QCoro::Task<std::optional<QString>> {
            return [](std::shared_ptr<Calls> calls, int i, Opener opener,
                      QueuedFile::StillWanted gone) -> QCoro::Task<std::optional<QString>> {
                calls->asked.append(i);
                while (opener.hold && !calls->released)
                    co_await QCoro::sleepFor(20ms);
                calls->goneAtEnd.append(gone());
                co_return opener.answer;
            }(calls, i, opener, std::move(gone));
        };
        return f;
    }

    // Plays files[index] of a queue made of the openers.
    void open(const QList<Opener> &openers, int index, const QString &first, int height = 600, bool plays = true)
    {
        _calls = std::make_shared<Calls>();
        PlayQueue<QueuedFile> queue{{}, index};
        for (qsizetype i = 0; i < openers.size(); ++i)
            queue.items.append(file(int(i), openers.at(i)));
        _args = new NetworkPlayerArgs;
        _args->url = first;
        _args->title = queue.items.at(index).title;
        _args->queue = queue;
        _harness = std::make_unique<test::QmlHarness>();
        QVERIFY(_harness->load("import QtQuick\nimport QtQuick.Controls\n"
                               "Window { width: 800; height: " + QByteArray::number(height) + "\n"
                               "  function play(args) { stack.push(\"qrc:/qt/qml/Zelvo/HomeMedia/NetworkPlayerScreen.qml\", { args: args }) }\n"
                               "  StackView { id: stack; anchors.fill: parent; initialItem: Item {} } }\n"));
        QMetaObject::invokeMethod(_harness->window(), "play", Q_ARG(QVariant, QVariant::fromValue<QObject *>(_args.data())));
        if (plays)
            QTRY_VERIFY_WITH_TIMEOUT(player() && mpv() && position() >= 0, 20000);
    }
    void seekAndWait(double seconds)
    {
        player()->seekTo(seconds * 1000);
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(position() - seconds) < 2.5, 10000);
    }
    QString activeKey() const { return player()->queue()->current()->id; }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(test::missingDisplay().isEmpty(), qPrintable(test::missingDisplay()));
        // Without a sound device libmpv drops an audio track it cannot
        // play, and "aid" reads "no" right after the audio sheet's pick.
        MpvPlayer::extraOptions = {{QStringLiteral("ao"), QStringLiteral("null")}};
        QString why;
        _clip = test::seekVideo(20, &why);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        _long = test::chapterVideo(1800, 600, QStringLiteral("Part two"), &why);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        _movie = test::chapterVideo(7200, 6600, QStringLiteral("Credits"), &why);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        _voices = test::mediaPath(QStringLiteral("voices-tur-eng-v1.mkv"));
        why = test::makeWithFfmpeg(_voices, {
            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("color=c=blue:size=64x36:rate=5:duration=30"),
            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=frequency=440:duration=30"),
            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=frequency=880:duration=30"),
            QStringLiteral("-map"), QStringLiteral("0:v"), QStringLiteral("-map"), QStringLiteral("1:a"), QStringLiteral("-map"), QStringLiteral("2:a"),
            QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
            QStringLiteral("-c:a"), QStringLiteral("aac"),
            QStringLiteral("-metadata:s:a:0"), QStringLiteral("language=tur"),
            QStringLiteral("-metadata:s:a:1"), QStringLiteral("language=eng"),
            QStringLiteral("-f"), QStringLiteral("matroska")});
        QVERIFY2(why.isEmpty(), qPrintable(why));
        _support = std::make_unique<test::SupportDir>();
        AppState::setInstanceForTest(nullptr);
        QCoro::waitFor(AppState::instance().init());
        QVERIFY(AppState::instance().hasSettings());
    }

    void cleanup()
    {
        if (_calls)
            _calls->released = true;
        _harness.reset();
        delete _args;
        _thumbnails.clear();
        OpenPlaybacks::resetForTest();
        SleepTimer::instance().cancel();
    }

    void cleanupTestCase()
    {
        MpvPlayer::extraOptions.clear();
        AppState::setInstanceForTest(nullptr);
    }

    // Openers answering none are passed over; when all of them do, the
    // file that plays stays and the toast says so.
    void skipsFilesThatCannotOpen_data()
    {
        QTest::addColumn<int>("after");   // openers answering none after the first
        QTest::addColumn<bool>("last");   // and one that answers a file
        QTest::newRow("none, none, a file") << 2 << true;
        QTest::newRow("all none") << 3 << false;
    }
    void skipsFilesThatCannotOpen()
    {
        QFETCH(int, after);
        QFETCH(bool, last);
        QList<Opener> openers{Opener{_clip}};
        for (int i = 0; i < after; ++i)
            openers.append(Opener{});
        if (last)
            openers.append(Opener{_clip});
        open(openers, 0, _clip);
        QSignalSpy toasts(player(), &NetworkPlayerScreen::toastRequested);
        player()->playNextFile();
        QTRY_VERIFY(!player()->preparing());
        if (last) {
            QCOMPARE(player()->queue()->index, after + 1);
            QCOMPARE(player()->title(), QStringLiteral("File %1").arg(after + 2));
            QCOMPARE(_calls->asked, (QList<int>{1, 2, 3}));
            QVERIFY(toasts.isEmpty());
        } else {
            QCOMPARE(player()->queue()->index, 0);
            QCOMPARE(toasts.size(), 1);
            QCOMPARE(toasts.first().at(0).toString(), QStringLiteral("Couldn't open the next file."));
            QVERIFY(toasts.first().at(1).toBool());
            QVERIFY(player()->controls());
            QVERIFY(mpv() && mpv()->position().has_value());
        }
    }

    // Next while the next file is being prepared does nothing; a click in
    // the panel abandons that open (its opener sees it gone) and plays the
    // clicked file.
    void aPanelClickOvertakesAnOpen()
    {
        open({Opener{_clip}, Opener{_clip, true}, Opener{_clip}}, 0, _clip);
        player()->playNextFile();
        QTRY_VERIFY(player()->preparing());
        player()->playNextFile();
        QCOMPARE(_calls->asked, QList<int>{1});
        key(Qt::Key_C);
        QTRY_VERIFY(player()->listOpen());
        click(QStringLiteral("queue2"));
        QTRY_VERIFY_WITH_TIMEOUT(player()->queue()->index == 2 && !player()->preparing(), 10000);
        QVERIFY(!player()->listOpen());
        _calls->released = true;
        QTRY_COMPARE(_calls->goneAtEnd.size(), 2);
        QCOMPARE(_calls->goneAtEnd, (QList<bool>{false, true}));
        QCOMPARE(player()->queue()->index, 2);
    }

    // A 10-file queue at file 6: the panel shows files 4 to 6 at its top,
    // file 6 now playing, the watched marks; its keys.
    void thePanel()
    {
        QList<Opener> openers;
        for (int i = 0; i < 10; ++i)
            openers.append(Opener{_clip});
        homeMediaResume().save(QStringLiteral("queue\x1f") + QStringLiteral("f3"), 590s, 600s);
        // Artwork links are parsed: only http or https with a host is shown.
        _thumbnails = {QStringLiteral("http://127.0.0.1:1/a.jpg"), QStringLiteral("http:/etc/b.jpg"),
                       QStringLiteral("httpx://h/c.jpg"), QStringLiteral("HTTPS://127.0.0.1:1/d.jpg")};
        // Short enough for the list to scroll that far.
        open(openers, 5, _clip, 400);
        QStringList pictures;
        for (const QVariant &row : player()->queueRows().mid(0, 4))
            pictures.append(row.toMap().value(QStringLiteral("picture")).toString());
        QCOMPARE(pictures, (QStringList {_thumbnails.at(0), QString(), QString(), _thumbnails.at(3)}));
        QVERIFY(homeMediaResume().isWatched(QStringLiteral("queue\x1f") + QStringLiteral("f3")));
        QTRY_VERIFY_WITH_TIMEOUT(mpv()->playing(), 10000);
        key(Qt::Key_C);
        QTRY_VERIFY(player()->listOpen());
        QQuickItem *panel = nullptr;
        QTRY_VERIFY((panel = item(QStringLiteral("playerQueuePanel"))) && panel->isVisible());
        QCOMPARE(panel->width(), 340.0);
        QTRY_COMPARE(panel->mapToScene({0, 0}).x(), 0.0);
        QCOMPARE(test::findItem(panel, QStringLiteral("queueHeader"))->property("text").toString(), QStringLiteral("Playlist (10)"));
        // The first whole row under the header is file 4.
        QQuickItem *fourth = test::findItem(panel, QStringLiteral("queue3"));
        QQuickItem *sixth = test::findItem(panel, QStringLiteral("queue5"));
        QVERIFY(fourth && sixth);
        QCOMPARE(fourth->height(), 64.0);
        const qreal top = panel->mapToScene({0, 53}).y();
        QVERIFY2(std::abs(fourth->mapToScene({0, 0}).y() - top) < 1.0, qPrintable(QStringLiteral("%1 vs %2").arg(fourth->mapToScene({0, 0}).y()).arg(top)));
        QCOMPARE(sixth->mapToScene({0, 0}).y() - fourth->mapToScene({0, 0}).y(), 128.0);
        QVERIFY(test::findItem(sixth, QStringLiteral("queueNowPlaying"))->isVisible());
        QVERIFY(!test::findItem(fourth, QStringLiteral("queueNowPlaying"))->isVisible());
        QVERIFY(test::findItem(fourth, QStringLiteral("queueWatched3"))->isVisible());
        QVERIFY(!test::findItem(sixth, QStringLiteral("queueWatched5"))->isVisible());

        // Space is not the screen's while the panel is open; Escape and C close it.
        key(Qt::Key_Space);
        QTest::qWait(300);
        QVERIFY(mpv()->playing());
        key(Qt::Key_Escape);
        QTRY_VERIFY(!player()->listOpen());
        key(Qt::Key_C);
        QTRY_VERIFY(player()->listOpen());
        key(Qt::Key_C);
        QTRY_VERIFY(!player()->listOpen());
        // A back request closes the panel instead of the screen.
        key(Qt::Key_C);
        QTRY_VERIFY(player()->listOpen());
        QVERIFY(!player()->backRequested());
        QVERIFY(!player()->listOpen());
        QVERIFY(player());
    }

    // Previous restarts past 5 s, goes back before, restarts on the first
    // file; Next is disabled on the last.
    void previousAndNext()
    {
        open({Opener{_clip}, Opener{_clip}, Opener{_clip}}, 1, _clip);
        QTRY_VERIFY_WITH_TIMEOUT(mpv()->playing(), 10000);
        seekAndWait(6.5);
        player()->playPreviousFile();
        QTRY_VERIFY_WITH_TIMEOUT(position() >= 0 && position() < 2, 10000);
        QCOMPARE(player()->queue()->index, 1);
        seekAndWait(3);
        player()->playPreviousFile();
        QTRY_VERIFY_WITH_TIMEOUT(player()->queue()->index == 0 && !player()->preparing(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(mpv() && position() >= 0, 10000);
        seekAndWait(3);
        player()->playPreviousFile();
        QTRY_VERIFY_WITH_TIMEOUT(position() >= 0 && position() < 2, 10000);
        QCOMPARE(player()->queue()->index, 0);
        player()->playFromList(2);
        QTRY_VERIFY_WITH_TIMEOUT(player()->queue()->index == 2 && !player()->preparing(), 10000);
        QVERIFY(!player()->hasNext());
        QQuickItem *next = item(QStringLiteral("netNextVideo"));
        QVERIFY(next && !next->isEnabled());
        player()->playNextFile();
        QCOMPARE(_calls->asked, (QList<int>{0, 2}));
    }

    // 30 minutes without a credits chapter: the early card at 29:50, held
    // while paused, gone after a seek back to 29:40, back at 29:50; Cancel
    // keeps it away and no card comes at the end.
    void theEarlyCard()
    {
        open({Opener{_long}, Opener{_clip}}, 0, _long);
        QTRY_VERIFY_WITH_TIMEOUT(mpv()->duration().value_or(0) > 1700, 10000);
        seekAndWait(1786);
        QVERIFY(!player()->upNextShown());
        QTRY_VERIFY_WITH_TIMEOUT(player()->upNextShown(), 10000);
        QVERIFY(player()->upNextEarly());
        QVERIFY(position() >= 1789.5);
        mpv()->setProperty(QStringLiteral("pause"), true);
        QTRY_VERIFY(!mpv()->playing());
        const int held = player()->countdown();
        QTest::qWait(2200);
        QCOMPARE(player()->countdown(), held);
        QVERIFY(player()->upNextShown());
        seekAndWait(1780);
        QTRY_VERIFY(!player()->upNextShown());
        mpv()->setProperty(QStringLiteral("pause"), false);
        QTRY_VERIFY_WITH_TIMEOUT(player()->upNextShown() && player()->upNextEarly(), 15000);
        click(QStringLiteral("nextUpCancel"));
        QTRY_VERIFY(!player()->upNextShown());
        QVERIFY(player()->schedule().dismissed());
        QTRY_VERIFY_WITH_TIMEOUT(mpv()->completed(), 15000);
        QTest::qWait(500);
        QVERIFY(!player()->upNextShown());
        QCOMPARE(player()->queue()->index, 0);
    }

    // A 20 s file raises no early card; its end card plays the next file
    // on Enter, and Escape dismisses the next one.
    void theEndCard()
    {
        open({Opener{_clip}, Opener{_clip}, Opener{_clip}}, 0, _clip);
        QTRY_VERIFY_WITH_TIMEOUT(mpv()->playing(), 10000);
        seekAndWait(16);
        QTRY_VERIFY_WITH_TIMEOUT(player()->upNextShown(), 10000);
        QVERIFY(!player()->upNextEarly());
        QVERIFY(mpv()->completed());
        key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(player()->queue()->index == 1 && !player()->upNextShown(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(mpv() && mpv()->playing() && position() >= 0, 10000);
        seekAndWait(16);
        QTRY_VERIFY_WITH_TIMEOUT(player()->upNextShown(), 10000);
        QVERIFY(!player()->upNextEarly());
        key(Qt::Key_Escape);
        QTRY_VERIFY(!player()->upNextShown());
        QTest::qWait(1500);
        QCOMPARE(player()->queue()->index, 1);
        QVERIFY(player());
    }

    // The end of a file that has no next one, and of one the sleep timer
    // waits for: the controls come up and nothing else follows.
    void theEndWithoutANext_data()
    {
        QTest::addColumn<int>("files");
        QTest::addColumn<bool>("sleepAtEnd");
        QTest::newRow("the last file") << 1 << false;
        QTest::newRow("sleep at the end of the title") << 2 << true;
    }
    void theEndWithoutANext()
    {
        QFETCH(int, files);
        QFETCH(bool, sleepAtEnd);
        open(QList<Opener>(files, Opener{_clip}), 0, _clip);
        QTRY_VERIFY_WITH_TIMEOUT(mpv()->playing(), 10000);
        QSignalSpy toasts(player(), &NetworkPlayerScreen::toastRequested);
        if (sleepAtEnd)
            SleepTimer::instance().startEndOfTitle();
        player()->hoverLeft();
        player()->fireHideTimer();
        QTRY_VERIFY(!player()->controls());
        seekAndWait(17);
        QTRY_VERIFY_WITH_TIMEOUT(mpv()->completed(), 10000);
        QTRY_VERIFY(player()->controls());
        QTest::qWait(1500);
        QVERIFY(!player()->upNextShown());
        QCOMPARE(player()->queue()->index, 0);
        QCOMPARE(_calls->asked, QList<int>{});
        QCOMPARE(player()->sleepStopped(), sleepAtEnd);
        if (sleepAtEnd) {
            QCOMPARE(toasts.size(), 1);
            QCOMPARE(toasts.first().first().toString(), QStringLiteral("Sleep timer stopped playback."));
        }
    }

    // A first open that fails shows the card with the file's title; Try
    // again, by a click, opens it again from the start.
    void theErrorCardOfAFirstOpen()
    {
        FileServer server;
        // Matroska plays from its start, without the seeks a server of
        // whole answers cannot serve.
        QFile clip(_voices);
        QVERIFY(clip.open(QIODevice::ReadOnly));
        server.body = clip.readAll();
        // A port that refuses until the server listens on it.
        QVERIFY(server.listen(QHostAddress::LocalHost));
        const quint16 port = server.serverPort();
        server.close();
        const QString url = QStringLiteral("http://127.0.0.1:%1/clip.mkv").arg(port);
        open({Opener{url}}, 0, url, 600, false);
        QTRY_VERIFY_WITH_TIMEOUT(player() && player()->failed(), 20000);
        QTRY_VERIFY(item(QStringLiteral("playerErrorCard")) && item(QStringLiteral("playerErrorCard"))->isVisible());
        QCOMPARE(item(QStringLiteral("playerErrorTitle"))->property("text").toString(), QStringLiteral("Couldn't open the stream"));
        QCOMPARE(item(QStringLiteral("playerErrorBody"))->property("text").toString(), QStringLiteral("File 1"));
        QTRY_VERIFY(item(QStringLiteral("playerErrorAction:retry"))->hasActiveFocus());
        QVERIFY(item(QStringLiteral("playerErrorAction:back")));

        QVERIFY(server.listen(QHostAddress::LocalHost, port));
        // The card still grows to its content for a frame or two.
        QTRY_VERIFY(settled(QStringLiteral("playerErrorAction:retry")));
        click(QStringLiteral("playerErrorAction:retry"));
        QTRY_VERIFY_WITH_TIMEOUT(!player()->failed() && mpv() && mpv()->playing() && position() >= 0, 20000);
        QVERIFY2(position() < 5, qPrintable(QString::number(position())));
        QVERIFY(!item(QStringLiteral("playerErrorCard"))->isVisible());
    }

    // The "Credits" chapter of a 2-hour file brings the card at 1:50:00;
    // with the sleep timer at the end of the title none comes.
    void theCreditsChapter()
    {
        open({Opener{_movie}, Opener{_clip}}, 0, _movie);
        QTRY_VERIFY_WITH_TIMEOUT(mpv()->duration().value_or(0) > 7000, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(player()->schedule().trigger() == std::optional<MediaTime>(6600s), 10000);
        SleepTimer::instance().startEndOfTitle();
        seekAndWait(6598);
        QTest::qWait(3500);
        QVERIFY(!player()->upNextShown());
        SleepTimer::instance().cancel();
        seekAndWait(6596);
        QTRY_VERIFY_WITH_TIMEOUT(player()->upNextShown() && player()->upNextEarly(), 10000);
        QVERIFY(position() >= 6599.5);
    }

    // A stored point of a queued file is where it starts, without a question.
    void aQueuedFileResumes()
    {
        homeMediaResume().save(QStringLiteral("queue\x1f") + QStringLiteral("f1"), 720s, 1800s);
        open({Opener{_clip}, Opener{_long}}, 0, _clip);
        player()->playNextFile();
        // The queue moves on before the next file is loaded: until then the
        // player still reports the clip's place.
        QTRY_VERIFY2_WITH_TIMEOUT(player()->queue()->index == 1 && mpv() && position() >= 719,
                                  qPrintable(QString::number(position())), 15000);
        QVERIFY2(position() < 730, qPrintable(QString::number(position())));
        QVERIFY(!item(QStringLiteral("resumeFromStart")));
    }

    // A file with no folder goes straight to the internet search, unless
    // one of its audio tracks is in a wanted language.
    void findsOnline_data()
    {
        QTest::addColumn<bool>("voices");
        QTest::newRow("no audio language: the fake's subtitle") << false;
        QTest::newRow("an English track") << true;
    }
    void findsOnline()
    {
        QFETCH(bool, voices);
        auto services = std::make_unique<RecordingServices>();
        RecordingServices &recorded = *services;
        SubtitleServices::setInstance(std::move(services));
        const auto reset = qScopeGuard([] { SubtitleServices::setInstance(nullptr); });
        QCoro::waitFor(recorded.accounts().load());
        recorded.accounts().osKey = QStringLiteral("key");
        const QString file = voices ? _voices : _clip;
        open({Opener{file}}, 0, file);
        QSignalSpy toasts(player(), &NetworkPlayerScreen::toastRequested);
        if (voices) {
            QTRY_VERIFY_WITH_TIMEOUT(mpv()->playing() && position() > 2, 10000);
            QTest::qWait(1000);
            QVERIFY(recorded.queries.isEmpty());
            QVERIFY(!player()->subtitles()->hasExternal());
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(recorded.queries.size(), 1, 20000);
        QCOMPARE(recorded.queries.first().title, QStringLiteral("File 1"));
        QTRY_VERIFY_WITH_TIMEOUT(player()->subtitles()->externalName() == QLatin1String("found.srt"), 10000);
        QTRY_COMPARE(toasts.size(), 1);
        QCOMPARE(toasts.first().first().toString(), QStringLiteral("Subtitle found: OpenSubtitles · Turkish"));
    }

    // The options sheet: a picture mode without a toast, A with one; the
    // speed badge follows the speed; the audio sheet switches the track.
    void theSheets()
    {
        // Tall enough for the sheets' last rows.
        open({Opener{_voices}}, 0, _voices, 1000);
        QTRY_VERIFY_WITH_TIMEOUT(mpv()->playing(), 10000);
        QSignalSpy toasts(player(), &NetworkPlayerScreen::toastRequested);
        player()->hover(400, 300);
        click(QStringLiteral("playerMore"));
        QTRY_VERIFY(item(QStringLiteral("playerOptionsSheet")));
        QVERIFY(item(QStringLiteral("sleepEnd")));
        click(QStringLiteral("aspectfill"));
        QTRY_COMPARE(player()->aspect(), VideoAspect::fill);
        click(QStringLiteral("speed1.5"));
        QTRY_COMPARE(player()->speed(), 1.5);
        QTRY_VERIFY(item(QStringLiteral("speedBadge")) && item(QStringLiteral("speedBadge"))->isVisible());
        const MpvReply speed = QCoro::waitFor(mpv()->getProperty(QStringLiteral("speed")));
        QCOMPARE(speed.value.toDouble(), 1.5);
        click(QStringLiteral("speed1.0"));
        QTRY_COMPARE(player()->speed(), 1.0);
        QTRY_VERIFY(!item(QStringLiteral("speedBadge"))->isVisible());
        QVERIFY(toasts.isEmpty());
        QTest::keyClick(_harness->window(), Qt::Key_Escape);
        QTRY_VERIFY(!item(QStringLiteral("playerOptionsSheet")) || !item(QStringLiteral("playerOptionsSheet"))->isVisible());
        player()->forceActiveFocus();
        key(Qt::Key_A);
        QTRY_COMPARE(toasts.size(), 1);
        QVERIFY(!item(QStringLiteral("playerPip")));

        player()->hover(400, 310);
        click(QStringLiteral("playerAudio"));
        QTRY_VERIFY(item(QStringLiteral("audioSheet")));
        QTRY_VERIFY(item(QStringLiteral("audioTrack:2")));
        // A press while the sheet still slides in reaches nothing.
        QTRY_VERIFY(settled(QStringLiteral("audioTrack:2")));
        click(QStringLiteral("audioTrack:2"));
        QTRY_COMPARE_WITH_TIMEOUT(QCoro::waitFor(mpv()->getProperty(QStringLiteral("aid"))).value.toString(),
                                  QStringLiteral("2"), 5000);
    }
};

ZELVO_TEST_FUNCTION(tst_networkqueue)(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    prepareProcess(app);
    NetworkQueueTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_networkqueue.moc"
} // namespace tst_networkqueue
