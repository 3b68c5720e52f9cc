// The episodes read from a series information answer: their order and
// seasons from a map or a list of lists, odd entries left out, and the
// fields with their fallbacks.
#include "data/sources/episodelist.h"
#include "support/testmain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_episodelist {

using namespace zelvo;
using namespace Qt::StringLiterals;

class EpisodeListTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void episodes_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("order");   // "<id> s<season> e<number>"
        QTest::newRow("by season, sorted")
            << R"({"2": [{"id": "21", "episode_num": 1}], "1": [{"id": 12, "episode_num": "2"},
                  {"id": "11", "episode_num": 1}]})"_ba
            << QStringList{u"11 s1 e1"_s, u"12 s1 e2"_s, u"21 s2 e1"_s};
        QTest::newRow("list of lists")
            << R"([[{"id": "a", "episode_num": 1}], [{"id": "b", "episode_num": 1, "season": "5"}]])"_ba
            << QStringList{u"a s1 e1"_s, u"b s5 e1"_s};
        // An unreadable season key is season 1; entries that are no objects go.
        QTest::newRow("odd key, odd entries")
            << R"({"x": [{"id": "c"}, 7, "text", null], "3": {"id": "d"}})"_ba
            << QStringList{u"c s1 e0"_s};
        // An entry's own season wins over its key.
        QTest::newRow("own season")
            << R"({"2": [{"id": "a", "episode_num": 1}, {"id": "b", "episode_num": 1, "season": "4"}],
                  "x": [{"id": "c", "episode_num": 1}]})"_ba
            << QStringList{u"c s1 e1"_s, u"a s2 e1"_s, u"b s4 e1"_s};
        QTest::newRow("neither map nor list") << R"({"episodes": 5})"_ba << QStringList{};
        // A fraction is no whole number: the fallbacks hold.
        QTest::newRow("fractions") << R"({"2": [{"id": "e", "season": 1.5, "episode_num": 2.5}]})"_ba
                                   << QStringList{u"e s2 e0"_s};
    }

    void episodes()
    {
        QFETCH(QByteArray, json);
        QFETCH(QStringList, order);
        const QJsonDocument doc = QJsonDocument::fromJson(json);
        QVERIFY(!doc.isNull());
        const QJsonValue value = doc.isArray() ? QJsonValue(doc.array())
                                 : doc.object().contains(u"episodes"_s) ? doc.object().value(u"episodes"_s)
                                                                         : QJsonValue(doc.object());
        QStringList seen;
        for (const Episode &episode : parseEpisodes(value))
            seen.append(episode.id + u" s"_s + QString::number(episode.season) + u" e"_s
                        + QString::number(episode.number));
        QCOMPARE(seen, order);
    }

    void episodeFields()
    {
        const QJsonDocument doc = QJsonDocument::fromJson(R"({"1": [
            {"id": "5001", "episode_num": 1, "title": "  Low Tide ", "container_extension": "mkv",
             "info": {"duration_secs": "2400", "movie_image": " http:\/\/img\/a.jpg ", "cover_big": "http:\/\/img\/b.jpg"}},
            {"id": "5002", "episode_num": 2,
             "info": {"movie_image": "file:\/\/x.jpg", "cover_big": "https:\/\/img\/c.jpg"}},
            {"id": "5003", "episode_num": 3, "info": "none"}]})"_ba);
        const QList<Episode> episodes = parseEpisodes(doc.object());
        QCOMPARE(episodes.size(), 3);
        QCOMPARE(episodes[0].title, u"Low Tide"_s);
        QCOMPARE(episodes[0].extension, u"mkv"_s);
        QCOMPARE(episodes[0].durationSecs, 2400);
        QCOMPARE(episodes[0].image, std::optional<QString>(u"http://img/a.jpg"_s));
        // Only web addresses: the cover stands in for a file picture.
        QCOMPARE(episodes[1].image, std::optional<QString>(u"https://img/c.jpg"_s));
        QCOMPARE(episodes[1].extension, u"mp4"_s);
        QCOMPARE(episodes[2].image, std::nullopt);
        QCOMPARE(episodes[2].durationSecs, 0);
    }
};

ZELVO_TEST_GUILESS_MAIN(EpisodeListTest)

#include "tst_episodelist.moc"
} // namespace tst_episodelist
