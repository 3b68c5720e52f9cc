// Playlist link helpers. Their text feeds the identity other devices derive
// from a link, so the cases compare exact strings.
#include "core/playlistlinks.h"
#include "support/testmain.h"

#include <QtTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_playlistlinks {

using namespace zelvo;

using Headers = QMap<QString, QString>;

class TestPlaylistLinks : public QObject {
    Q_OBJECT

private slots:
    void splitPipeHeaders_data();
    void splitPipeHeaders();
    void isM3uAccountLink_data();
    void isM3uAccountLink();
    void xtreamLoginOfM3uLink_data();
    void xtreamLoginOfM3uLink();
    void canonicalM3uLink_data();
    void canonicalM3uLink();
    void m3uLinkHasSecret_data();
    void m3uLinkHasSecret();
    void isTokenLikeSegment_data();
    void isTokenLikeSegment();
};

void TestPlaylistLinks::splitPipeHeaders_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("bare");
    QTest::addColumn<Headers>("headers");

    QTest::newRow("escaped values, aliases")
        << "http://h/live.m3u8|User-Agent=My%20Player&referrer=http%3A%2F%2Fx"
        << "http://h/live.m3u8"
        << Headers{{"User-Agent", "My Player"}, {"Referer", "http://x"}};
    QTest::newRow("plus kept, bad parts skipped")
        << "http://h/a.ts|user-agent=A+B&=x&novalue&origin=&x-forwarded-for=1.2.3.4"
        << "http://h/a.ts" << Headers{{"User-Agent", "A+B"}};
    QTest::newRow("no pipe") << "  http://h/a.ts \t" << "http://h/a.ts" << Headers{};
    QTest::newRow("later part wins, names trimmed")
        << " http://h/a | USERAGENT = One & User-Agent=Two" << "http://h/a"
        << Headers{{"User-Agent", "Two"}};
    QTest::newRow("invalid escape used as written")
        << "http://h/a|Cookie=a%zz&Origin=http://o" << "http://h/a"
        << Headers{{"Cookie", "a%zz"}, {"Origin", "http://o"}};
    QTest::newRow("escaped separator in value")
        << "http://h/a|cookie=k%3Dv%26w" << "http://h/a" << Headers{{"Cookie", "k=v&w"}};
}

void TestPlaylistLinks::splitPipeHeaders()
{
    QFETCH(QString, link);
    QFETCH(QString, bare);
    QFETCH(Headers, headers);
    const PipeHeaders split = zelvo::splitPipeHeaders(link);
    QCOMPARE(split.link, bare);
    QCOMPARE(split.headers, headers);
}

void TestPlaylistLinks::isM3uAccountLink_data()
{
    // 1: an M3U playlist, 0: an Xtream-style login, -1: cannot tell.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kind");

    QTest::newRow("get.php login without scheme")
        << "host:8080/get.php?username=u&password=p&type=m3u_plus" << 0;
    QTest::newRow("login with pipe headers") << "http://h/get.php?USERNAME=u&Password=p|User-Agent=x" << 0;
    QTest::newRow("player_api user only") << "http://host:8080/player_api.php?username=u" << -1;
    QTest::newRow("player_api other params") << "http://host/player_api.php?action=x" << -1;
    QTest::newRow("get.php other params") << "http://h/get.php?type=m3u" << 1;
    QTest::newRow("get.php user only") << "http://h/get.php?username=u&type=m3u" << -1;
    QTest::newRow("bare get.php") << "http://h/get.php" << -1;
    QTest::newRow("m3u file") << "http://h/list.m3u" << 1;
    QTest::newRow("m3u8 any case") << "http://h/Live.M3U8" << 1;
    QTest::newRow("query") << "http://h/x?y=1" << 1;
    QTest::newRow("host and port only") << "http://h:8080" << -1;
    QTest::newRow("playlist path login") << "http://h/playlist/user1/pass1/m3u_plus" << 1;
    QTest::newRow("file with extension") << "http://h/dir/channels.txt" << 1;
    QTest::newRow("token-like segment") << "http://h/a1b2c3d4e5f6g7h8i9/" << 1;
    QTest::newRow("plain segment") << "http://h/c" << -1;
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("blank") << "   " << -1;
    QTest::newRow("no host") << "http:///list.m3u" << -1;
    QTest::newRow("bad port") << "http://h:99999/list.m3u" << -1;
}

void TestPlaylistLinks::isM3uAccountLink()
{
    QFETCH(QString, text);
    QFETCH(int, kind);
    const std::optional<bool> result = zelvo::isM3uAccountLink(text);
    QCOMPARE(result ? int(*result) : -1, kind);
}

void TestPlaylistLinks::xtreamLoginOfM3uLink_data()
{
    // An empty base means no login.
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("password");

    QTest::newRow("get.php, scheme and host cased")
        << "HTTP://H:8080/get.php?username=alice&password=s3cret&type=m3u_plus"
        << "http://h:8080" << "alice" << "s3cret";
    QTest::newRow("path prefix, names in capitals")
        << "http://h/panel/player_api.php?USERNAME=alice&PASSWORD=s3cret"
        << "http://h/panel" << "alice" << "s3cret";
    QTest::newRow("default port and file name dropped")
        << "http://h:80/list.m3u?username=alice&password=s3cret" << "http://h" << "alice" << "s3cret";
    QTest::newRow("https default port, trailing slashes")
        << "https://h:443/x//get.php?username=a&password=p" << "https://h/x" << "a" << "p";
    QTest::newRow("no scheme") << "h:25461/get.php?username=a&password=p" << "http://h:25461" << "a"
                               << "p";
    QTest::newRow("decoded, not trimmed")
        << "http://h/get.php?username=+al+ice&password=p%20w%C3%BC" << "http://h" << " al ice"
        << QString::fromUtf8("p wü");
    QTest::newRow("name given twice keeps last value")
        << "http://h/get.php?username=a&username=b&password=p" << "http://h" << "b" << "p";
    QTest::newRow("playlist path")
        << "http://h/playlist/alice/s3cret/m3u_plus" << "http://h" << "alice" << "s3cret";
    QTest::newRow("playlist path, escaped segment")
        << "http://h:81/PlayList/al%20ice/pw/m3u" << "http://h:81" << "al ice" << "pw";
    QTest::newRow("empty user name") << "http://h/get.php?username=&password=x" << "" << "" << "";
    QTest::newRow("playlist with one segment") << "http://h/playlist/alice" << "" << "" << "";
    QTest::newRow("playlist with empty segment") << "http://h/playlist//pw/m3u" << "" << "" << "";
    QTest::newRow("nothing") << "http://h/list.m3u" << "" << "" << "";
    QTest::newRow("no host") << "http:///get.php?username=a&password=p" << "" << "" << "";
}

void TestPlaylistLinks::xtreamLoginOfM3uLink()
{
    QFETCH(QString, link);
    QFETCH(QString, base);
    QFETCH(QString, username);
    QFETCH(QString, password);
    const std::optional<XtreamLogin> login = zelvo::xtreamLoginOfM3uLink(link);
    if (base.isEmpty()) {
        QVERIFY(!login);
        return;
    }
    QVERIFY(login);
    QCOMPARE(login->base, base);
    QCOMPARE(login->username, username);
    QCOMPARE(login->password, password);
}

void TestPlaylistLinks::canonicalM3uLink_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("canonical");

    QTest::newRow("case, default port, query order, fragment")
        << "HTTP://Host:80/a/list.m3u?b=2&a=1#top" << "http://host/a/list.m3u?a=1&b=2";
    QTest::newRow("already canonical") << "http://host/a/list.m3u?a=1&b=2"
                                       << "http://host/a/list.m3u?a=1&b=2";
    QTest::newRow("other port kept") << "https://host:8443/x" << "https://host:8443/x";
    QTest::newRow("https default port") << "https://HOST:443/x" << "https://host/x";
    QTest::newRow("port 80 kept for other schemes") << "rtmp://h:80/x" << "rtmp://h:80/x";
    QTest::newRow("no scheme, blanks around") << "  host/list.m3u \n" << "http://host/list.m3u";
    QTest::newRow("escapes, dot segments, blanks")
        << "http://h/%7euser/a%2fb/./c/../%c3%a9 x?z=a|b&q=%41%3d"
        << "http://h/~user/a%2Fb/%C3%A9%20x?q=A%3D&z=a%7Cb";
    QTest::newRow("raw non-ASCII") << QString::fromUtf8("http://h/müzik.m3u")
                                   << "http://h/m%C3%BCzik.m3u";
    QTest::newRow("bad escape") << "http://h/a%zz.m3u" << "http://h/a%25zz.m3u";
    QTest::newRow("user information kept") << "http://User:P%40ss@H/list.m3u"
                                           << "http://User:P%40ss@h/list.m3u";
    QTest::newRow("sorted by code units") << "http://h/x?b=1&B=2&a=1&&" << "http://h/x?&&B=2&a=1&b=1";
    QTest::newRow("empty query") << "http://h/x?" << "http://h/x";
    QTest::newRow("no path") << "http://H" << "http://h";
    QTest::newRow("IPv6 host") << "http://[::1]:8080/list.m3u" << "http://[::1]:8080/list.m3u";
    QTest::newRow("does not parse") << " http://h:abc/x " << "http://h:abc/x";
}

void TestPlaylistLinks::canonicalM3uLink()
{
    QFETCH(QString, link);
    QFETCH(QString, canonical);
    QCOMPARE(zelvo::canonicalM3uLink(link), canonical);
}

void TestPlaylistLinks::m3uLinkHasSecret_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("secret");

    QTest::newRow("user information") << "http://u:p@h/list.m3u" << true;
    QTest::newRow("Access_Token") << "http://h/list.m3u?Access_Token=abc" << true;
    QTest::newRow("x-api-key") << "http://h/list.m3u?x-api-key=abc" << true;
    QTest::newRow("name containing signature") << "http://h/list.m3u?mySignatureX=1" << true;
    QTest::newRow("bare name") << "http://h/list.m3u?token" << true;
    QTest::newRow("u and p") << "http://h/list.m3u?u=a&p=b" << true;
    QTest::newRow("u alone") << "http://h/list.m3u?u=a" << false;
    QTest::newRow("p alone") << "http://h/list.m3u?p=b" << false;
    QTest::newRow("uuid segment") << "http://h/3F2504E0-4f89-11d3-9a0c-0305e82c3301.m3u" << true;
    QTest::newRow("key-like segment") << "http://h/a1b2c3d4e5f6g7h8i9j0.m3u" << true;
    QTest::newRow("key-like value") << "http://h/list.m3u?q=a1b2c3d4e5f6g7h8i9j0" << true;
    QTest::newRow("key-like value, blanks from plus") << "http://h/x?q=a1b2+c3d4e5f6g7h8i9j0k1"
                                                      << false;
    QTest::newRow("plain list") << "http://h/list.m3u" << false;
    QTest::newRow("ordinary parameters") << "http://h/get.php?type=m3u_plus&output=ts" << false;
    QTest::newRow("20 digits") << "http://h/12345678901234567890" << false;
    QTest::newRow("long word") << "http://h/x?q=abcdefghijklmnopqrstuvwxyz" << false;
    QTest::newRow("word then number") << "http://h/abcdefghijklmnop12345.m3u" << false;
    QTest::newRow("long extension not cut") << "http://h/ab.a1b2c3d4e5f6g7h8i9j0" << false;
    QTest::newRow("does not parse") << "http://h:abc/x?token=1" << false;
}

void TestPlaylistLinks::m3uLinkHasSecret()
{
    QFETCH(QString, link);
    QFETCH(bool, secret);
    QCOMPARE(zelvo::m3uLinkHasSecret(link), secret);
}

void TestPlaylistLinks::isTokenLikeSegment_data()
{
    QTest::addColumn<QString>("segment");
    QTest::addColumn<bool>("tokenLike");

    QTest::newRow("short") << "a1b2c3d4e5f6g7" << false;
    QTest::newRow("20-digit number") << "12345678901234567890" << false;
    QTest::newRow("20-letter word") << "abcdefghijklmnopqrst" << false;
    QTest::newRow("24-character mix") << "a1b2c3d4e5f6g7h8i9j0k1l2" << true;
    QTest::newRow("mix with extension") << "a1b2c3d4e5f6g7h8i9j0k1l2.ts" << true;
    QTest::newRow("token characters") << "Ab_-~=+0123456789xyz" << true;
    QTest::newRow("other character") << "a1b2c3d4e5f6g7h8i9!" << false;
    QTest::newRow("short before extension") << "ab12.cdefghijklmnopqrstuvwx" << false;
}

void TestPlaylistLinks::isTokenLikeSegment()
{
    QFETCH(QString, segment);
    QFETCH(bool, tokenLike);
    QCOMPARE(zelvo::isTokenLikeSegment(segment), tokenLike);
}

ZELVO_TEST_APPLESS_MAIN(TestPlaylistLinks)

#include "tst_playlistlinks.moc"
} // namespace tst_playlistlinks
