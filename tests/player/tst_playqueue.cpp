// Play queues and the rules of what plays next: moving through a queue,
// the builders from folders and movie lists, the walk below a folder, the
// up-to-here selection, video names, episodes and up-next.
#include "player/playqueue.h"
#include "player/videosunder.h"
#include "support/settle.h"
#include "support/testmain.h"

#include <QCoroTimer>
#include <QTest>

#include <map>
#include <stdexcept>

// Its own namespace: the files of a test folder compile together.
namespace tst_playqueue {

using namespace zelvo;
using namespace zelvo::test;
using namespace std::chrono_literals;

namespace {

using Queue = PlayQueue<int>;
// Runs the queue rules on plain integers, file names and small made-up movies and episodes, and
// the folder walk on a tree held in memory. A walk test fills a Tree, passes it to walk() and lets
// run() settle the task into a value or an error. Meanwhile listTree() answers each listing and
// records in the same Tree what was asked, so the test can look at it afterwards. The even
// predicate serves as the playable rule: it takes 2 and 4 and refuses 1 and 3.
const auto even = [](const int &n) { return n % 2 == 0; };

// A folder tree listed one folder at a time, with folders that fail.
struct Entry {
    QString path;
    // False by default, so {"/top.mp4"} is a file and only folders spell out the flag.
    bool folder = false;
    bool operator==(const Entry &) const = default;
};
struct Tree {
    // Children by folder path. A path without an entry lists as empty, because listTree() reads it
    // with operator[].
    std::map<QString, QList<Entry>> folders;
    QStringList failing;
    // Paths in the order in which their listings began, failing ones included.
    QStringList listed;
    int running = 0;
    int mostAtOnce = 0;
};

// The parameters are taken by value because a coroutine keeps its own copies of them; a reference
// could dangle once the caller goes on after the suspension.
QCoro::Task<QList<Entry>> listTree(std::shared_ptr<Tree> tree, QString path)
{
    // Counted before the suspension: if two listings were started together, both would be counted
    // before either went on, and mostAtOnce would reach 2.
    ++tree->running;
    tree->mostAtOnce = std::max(tree->mostAtOnce, tree->running);
    tree->listed << path;
    // Even a sleep of zero goes back to the event loop. Without it each listing would finish
    // within its call and an overlap could not be seen.
    co_await QCoro::sleepFor(0ms);
    // Lowered before the throw below, so a failing listing does not leave the count raised.
    --tree->running;
    if (tree->failing.contains(path))
        throw std::runtime_error("listing refused");
    co_return tree->folders[path];
}

// Not a coroutine itself, it hands on the task of videosUnder(). The listing callback holds its
// own shared_ptr, which keeps the tree alive as long as the callback exists.
QCoro::Task<QList<Entry>> walk(std::shared_ptr<Tree> tree, QString root)
{
    return videosUnder<Entry>([tree](QString path) { return listTree(tree, path); }, root,
                              [](const Entry &e) { return e.path; }, [](const Entry &e) { return e.folder; },
                              [](const Entry &e) { return isVideoFile(e.path); });
}

Episode episode(const QString &id)
{
    Episode e;
    e.id = id;
    return e;
}

// Makes a new object on each call, so a movie passed for lookup is never the same object as the
// one in a list: movieQueue() has to find it by its content.
std::shared_ptr<const Movie> movie(qint64 id)
{
    auto m = std::make_shared<Movie>();
    m->streamId = id;
    m->key = QStringLiteral("movie:%1").arg(id);
    return m;
}

} // namespace

class PlayQueueTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void movingThroughAQueue()
    {
        const Queue queue = Queue::at({1, 2, 3, 4, 5}, [](const int &n) { return n == 2; });
        QCOMPARE(queue.index, 1);
        QCOMPARE(queue.advance()->index, 2);
        // From index 1 the item 3 at index 2 is odd and skipped, so 4 at index 3 comes next.
        QCOMPARE(queue.advance(even)->index, 3);
        QCOMPARE(queueBack(queue)->index, 0);
        QVERIFY(!queueBack(queue, even)); // nothing even before it
        const Queue last = Queue::at({1, 2, 3}, [](const int &n) { return n == 3; });
        QVERIFY(!last.advance()); // no wrap-around
        // The first step goes from 1 to 2; after that only the odd 3 is left, so the second step
        // finds nothing.
        QVERIFY(!Queue::at({1, 2, 3}, [](const int &n) { return n == 1; }).advance(even)->advance(even));
        QVERIFY((!queueBack(Queue::at({1, 2}, [](const int &n) { return n == 1; }))));
        // A queue around an item that is not in it.
        const Queue lost = Queue::at({1, 2}, [](const int &n) { return n == 9; });
        // An index of -1 marks a queue that does not hold its item. Plain arithmetic would step
        // from there to index 0, so advance() must refuse it explicitly.
        QCOMPARE(lost.index, -1);
        QVERIFY(!lost.advance() && !queueBack(lost));
        QVERIFY((!UpNextPick<int>{std::nullopt, lost}.queued()));
        // A queue is a value: moving made new ones.
        QCOMPARE(queue.index, 1);
    }

    void folderQueueKeepsTheChosenFile()
    {
        const QStringList entries = {"a.mkv", "notes.txt", "b.part.mp4", "c.mp4", "d.avi"};
        const auto isVideo = [](const QString &n) { return isVideoFile(n); };
        const auto playable = [](const QString &n) { return !n.contains(u".part"); };
        // The chosen file stays although the playable rule refuses its name. It is third among the
        // entries, but notes.txt drops out before it, so its index in the queue is 1.
        const auto queue = folderQueue<QString>(entries, QStringLiteral("b.part.mp4"), isVideo, playable);
        QVERIFY(queue);
        QCOMPARE(queue->items, (QStringList{"a.mkv", "b.part.mp4", "c.mp4", "d.avi"}));
        QCOMPARE(queue->index, 1);
        QCOMPARE(queue->advance(playable)->index, 2);
        // A chosen file that is no video, or is not among the entries, gives no queue at all
        // instead of one with index -1.
        QVERIFY(!folderQueue<QString>(entries, QStringLiteral("notes.txt"), isVideo));
        QVERIFY(!folderQueue<QString>(entries, QStringLiteral("e.mkv"), isVideo));
    }

    void movieQueueHoldsTheMoviesOfAList()
    {
        auto series = std::make_shared<Series>();
        series->key = QStringLiteral("series:1");
        const ItemList list = {movie(5), series, movie(7), movie(9)};
        const auto queue = movieQueue(list, *movie(7));
        QVERIFY(queue);
        // The series is left out, so movie 7 moves from position 2 in the list to index 1 in the
        // queue.
        QCOMPARE(queue->items.size(), 3);
        QCOMPARE(queue->index, 1);
        QCOMPARE(queue->current()->item, list.at(2));
        QVERIFY(!queue->current()->episode);
        QVERIFY(!movieQueue(ItemList{series}, *movie(7)));
        QVERIFY(!movieQueue(std::nullopt, *movie(7)));
        QVERIFY(!movieQueue(list, *movie(8)));
    }

    void upToHere()
    {
        const QList<int> items = {1, 2, 3, 4, 5, 6};
        // The target itself is included: up to 4, the even items are 2 and 4. If the target is
        // refused or missing, the answer is empty and not the items that would have passed, such
        // as 2 for the target 3.
        QCOMPARE(videosUpTo<int>(items, 4, even), (QList<int>{2, 4}));
        QCOMPARE(videosUpTo<int>(items, 3, even), QList<int>{}); // target fails the test
        QCOMPARE(videosUpTo<int>(items, 8, even), QList<int>{}); // target missing
    }

    void videoNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("known"); // -1 none
        QTest::addColumn<bool>("video");
        QTest::newRow("upper case") << "MOVIE.MKV" << "" << -1 << true;
        QTest::newRow("blanks around") << "  clip.mp4 " << "" << -1 << true;
        QTest::newRow("partial download") << "clip.mp4.part" << "" << -1 << false;
        // The name says nothing here; the path of the address ends in .ts once the query is cut
        // off. In the next row the .ts stands only in the query and must not count.
        QTest::newRow("url path with query") << "stream" << "http://h/a/b.ts?token=1" << -1 << true;
        QTest::newRow("url query only") << "stream" << "http://h/play?f=b.ts" << -1 << false;
        QTest::newRow("every extension") << "a.3gp" << "" << -1 << true;
        QTest::newRow("no extension") << "README" << "" << -1 << false;
        // This row and the next show that the known flag wins in both directions, against a video
        // name and against a name without an extension.
        QTest::newRow("known beats the name") << "a.mkv" << "" << 0 << false;
        QTest::newRow("known video") << "folder" << "" << 1 << true;
    }
    void videoNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, url);
        QFETCH(int, known);
        QFETCH(bool, video);
        // An empty address and a negative flag are turned into nullopt, so the function sees them
        // as absent and not as an empty text or false.
        QCOMPARE(isVideoFile(name, url.isEmpty() ? std::nullopt : std::optional<QString>(url),
                             known < 0 ? std::nullopt : std::optional<bool>(known == 1)),
                 video);
    }

    void episodesAndUpNext()
    {
        const QList<Episode> episodes = {episode("e1"), episode("e2"), episode("e3")};
        QCOMPARE(nextEpisodeAfter(episodes, episode("e2"))->id, QStringLiteral("e3"));
        QVERIFY(!nextEpisodeAfter(episodes, episode("e3")));
        QVERIFY(!nextEpisodeAfter(episodes, std::nullopt));
        QCOMPARE(previousEpisodeBefore(episodes, episode("e2"))->id, QStringLiteral("e1"));
        QVERIFY(!previousEpisodeBefore(episodes, episode("e1")));
        QVERIFY(!previousEpisodeBefore(episodes, episode("x")));

        const Queue queue = Queue::at({1, 2, 3, 4}, [](const int &n) { return n == 1; });
        const std::function<bool(const int &)> playable = even;
        // Episodes come before the queue: e2 follows e1, so the pick carries no queue although one
        // was offered.
        auto pick = resolveUpNext<int>(true, episode("e1"), false, playable, episodes, queue);
        QCOMPARE(pick->episode->id, QStringLiteral("e2"));
        QVERIFY(!pick->queue);
        pick = resolveUpNext<int>(true, episode("e3"), false, playable, episodes, queue); // last episode
        QVERIFY(!pick->episode);
        // With no episode after e3 the queue takes over: from 1, the next item that the playable
        // rule accepts is 2.
        QCOMPARE(*pick->queued(), 2);
        QVERIFY(!resolveUpNext<int>(true, episode("e1"), true, playable, episodes, queue));  // live
        QVERIFY(!resolveUpNext<int>(false, episode("e1"), false, playable, episodes, queue)); // auto-play off
        QVERIFY(!resolveUpNext<int>(true, std::nullopt, false, playable, episodes, std::nullopt));
    }

    void positionRules()
    {
        // The limit itself does not count: exactly 5 s answers false, one millisecond more answers
        // true.
        QVERIFY(!prevRestarts(5s));
        QVERIFY(prevRestarts(5001ms));
        // For 600 s the end begins at 570 s, that value included, and half a second earlier is not
        // enough. With a duration of 0 the end counts as reached.
        QVERIFY(vodReachedEnd(570s, 600s));
        QVERIFY(!vodReachedEnd(569500ms, 600s));
        QVERIFY(vodReachedEnd(10s, 0s));
        // The first time is taken only if the flag is set and the time is above zero; in the other
        // two cases the second one, 7 s, is used.
        QCOMPARE(vodRetryStart(true, 42s, 7s), 42s);
        QCOMPARE(vodRetryStart(true, 0s, 7s), 7s);
        QCOMPARE(vodRetryStart(false, 42s, 7s), 7s);
    }

    void walkStopsAtAThousandVideos()
    {
        auto tree = std::make_shared<Tree>();
        QList<Entry> root;
        for (int i = 0; i < 1500; ++i)
            root.append({QStringLiteral("/v%1.mkv").arg(i)});
        tree->folders["/"] = root;
        const Settled<QList<Entry>> found = run(walk(tree, QStringLiteral("/")));
        QVERIFY(found.value);
        QCOMPARE(found.value->size(), 1000);
        // The first thousand in listing order are kept, v0 to v999. The other 500 are dropped
        // without an error.
        QCOMPARE(found.value->last().path, QStringLiteral("/v999.mkv"));
    }

    void walkReadsThreeLevelsOneListingAtATime()
    {
        auto tree = std::make_shared<Tree>();
        tree->folders["/"] = {{"/a", true}, {"/top.mp4"}, {"/readme.txt"}, {"/z", true}};
        tree->folders["/a"] = {{"/a/b", true}, {"/a/1.mkv"}};
        tree->folders["/a/b"] = {{"/a/b/c", true}};
        // This folder is three levels below the root and is still read; its subfolder d would be
        // the fourth.
        tree->folders["/a/b/c"] = {{"/a/b/c/deep.mkv"}, {"/a/b/c/d", true}};
        tree->folders["/a/b/c/d"] = {{"/a/b/c/d/too-deep.mkv"}};
        tree->folders["/z"] = {{"/z/last.avi"}};
        const Settled<QList<Entry>> found = run(walk(tree, QStringLiteral("/")));
        QVERIFY(found.value);
        QStringList paths;
        for (const Entry &e : *found.value)
            paths << e.path;
        // The videos of a folder stand where the folder stood in its listing: those of /a/b come
        // before /a/1.mkv, and those of /z after /top.mp4.
        QCOMPARE(paths, (QStringList{"/a/b/c/deep.mkv", "/a/1.mkv", "/top.mp4", "/z/last.avi"}));
        // The missing too-deep.mkv could also mean that the folder was read and its content
        // dropped; the record shows that it was never asked for.
        QVERIFY(!tree->listed.contains("/a/b/c/d"));
        QCOMPARE(tree->mostAtOnce, 1);
    }

    void walkFailsOnAnyListing_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::newRow("the root") << "/";
        // By the time /z fails, the walk has already passed /ok and /top.mp4, so there are videos
        // it could wrongly return.
        QTest::newRow("a subfolder after a good one") << "/z";
        QTest::newRow("three levels down") << "/ok/b/c";
    }

    void walkFailsOnAnyListing()
    {
        QFETCH(QString, failing);
        auto tree = std::make_shared<Tree>();
        tree->folders["/"] = {{"/ok", true}, {"/top.mp4"}, {"/z", true}};
        tree->folders["/ok"] = {{"/ok/in.mkv"}, {"/ok/b", true}};
        tree->folders["/ok/b"] = {{"/ok/b/c", true}};
        tree->folders["/ok/b/c"] = {{"/ok/b/c/deep.mkv"}};
        tree->folders["/z"] = {{"/z/last.avi"}};
        tree->failing = {failing};
        const Settled<QList<Entry>> found = run(walk(tree, QStringLiteral("/")));
        QVERIFY2(!found.value && found.error, "a failed listing gave a partial answer");
    }
};

ZELVO_TEST_GUILESS_MAIN(PlayQueueTest)

#include "tst_playqueue.moc"
} // namespace tst_playqueue
