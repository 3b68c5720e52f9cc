// The DLNA client against a real minidlna on 127.0.0.1: a folder of 450
// videos over three pages, a Turkish title, a video with its caption file.
#include "homenet/dlna/dlnaclient.h"
#include "support/homenet/awaited.h"
#include "support/homenet/minidlna.h"
#include "support/testmain.h"

#include <QCoroNetworkReply>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace tst_minidlna {

using namespace zelvo;
using zelvo::test::awaited;
using zelvo::test::Minidlna;

// This total includes the two specially named videos, so the numbered clips fill up only the
// remaining 448.
constexpr int kVideos = 450;
const QString kTurkish = QStringLiteral("Çalışma Günü İçin Şarkı");
const QString kCaptioned = QStringLiteral("with subtitles");
const QByteArray kSrt = "1\n00:00:00,000 --> 00:00:01,000\nMerhaba dünya\n";

// The URL is taken by value because the coroutine suspends at co_await, and a reference to the
// caller's string could dangle by then. Any status but 200 comes back as text such as "status
// 404", so a failed comparison prints the reason. With no HTTP answer the attribute is empty and
// the text reads "status 0".
QCoro::Task<QByteArray> fetched(QString url)
{
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(url)));
    co_await reply;
    const QByteArray body = reply->readAll();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    co_return status == 200 ? body : QByteArray("status ") + QByteArray::number(status);
}

class MinidlnaTest : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    // Declared after _dir and so destroyed before it: the folder outlives the server that uses it.
    std::unique_ptr<Minidlna> _server;
    // Set once in initTestCase. Every shared video is a copy of the same file, so one size fits
    // all items.
    qint64 _videoSize = 0;

private slots:
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        // QVERIFY leaves the function on failure, so any check in this setup can end it early. Qt
        // then skips the tests but still runs cleanupTestCase.
        _server = std::make_unique<Minidlna>(_dir.path());
        const QString video = _dir.filePath(QStringLiteral("video.mp4"));
        const QString made = Minidlna::makeVideo(video);
        QVERIFY2(made.isEmpty(), qPrintable(made));
        _videoSize = QFileInfo(video).size();
        QStringList names = {kTurkish, kCaptioned};
        // The counter starts at 2, after the two named videos, and runs to 449. The names are
        // therefore "clip 002" to "clip 449", padded to three digits.
        for (int i = int(names.size()); i < kVideos; ++i)
            names.append(QStringLiteral("clip %1").arg(i, 3, 10, QLatin1Char('0')));
        for (const QString &name : names)
            QVERIFY(QFile::copy(video, _server->mediaDir() + QLatin1Char('/') + name + QStringLiteral(".mp4")));
        // The caption file shares its base name with one video; that is what ties the two
        // together.
        QFile srt(_server->mediaDir() + QLatin1Char('/') + kCaptioned + QStringLiteral(".srt"));
        QVERIFY(srt.open(QIODevice::WriteOnly));
        srt.write(kSrt);
        srt.close();
        // Started last, once all videos and the caption file are in place, with the number of
        // videos it should hold.
        const QString why = _server->start(kVideos);
        QVERIFY2(why.isEmpty(), qPrintable(why));
    }

    void cleanupTestCase()
    {
        // Null when setup failed before the server was made.
        if (_server)
            _server->stop();
    }

    void describes()
    {
        DlnaClient client;
        const std::optional<DlnaServer> server = awaited(client.describe(_server->location()));
        // Closed before the checks, since a failing QVERIFY returns at once and would skip it.
        client.close();
        QVERIFY(server);
        QCOMPARE(server->name, QStringLiteral("Zelvo Test DLNA"));
        QVERIFY(server->udn.startsWith(QLatin1String("uuid:")));
        QCOMPARE(server->controlUrl, _server->controlUrl());
    }

    void browsesAFolderOf450()
    {
        DlnaClient client;
        const QList<DlnaItem> items = awaited(client.browse(_server->controlUrl(), Minidlna::mediaFolderId()));
        client.close();
        QCOMPARE(items.size(), kVideos);
        // The sets catch a page fetched twice: a repeated id or URL leaves fewer than 450 members
        // even when the list has the right length.
        QSet<QString> ids;
        QSet<QString> urls;
        for (const DlnaItem &item : items) {
            QVERIFY(!item.isContainer);
            ids.insert(item.id);
            // Also proves that the optional URL is present before it is dereferenced below.
            QVERIFY2(item.url && item.url->startsWith(QStringLiteral("http://127.0.0.1:%1/MediaItems/").arg(_server->port())),
                     qPrintable(item.url.value_or(QStringLiteral("<none>"))));
            urls.insert(*item.url);
            QCOMPARE(item.size, _videoSize);
            QVERIFY(item.duration);
            QVERIFY2(item.duration->count() >= 900 && item.duration->count() <= 1100,
                     qPrintable(QString::number(item.duration->count())));
            // What the facade reads as a video hint.
            QVERIFY(item.upnpClass && item.upnpClass->startsWith(QLatin1String("object.item.videoItem")));
        }
        QCOMPARE(ids.size(), kVideos);
        QCOMPARE(urls.size(), kVideos);

        // Yields an iterator into items, or end() when no title matches exactly.
        const auto named = [&](const QString &title) {
            return std::find_if(items.begin(), items.end(), [&](const DlnaItem &item) { return item.title == title; });
        };
        QVERIFY2(named(kTurkish) != items.end(), "the Turkish title did not read right");
        QVERIFY(named(QStringLiteral("clip 449")) != items.end());

        const auto captioned = named(kCaptioned);
        QVERIFY(captioned != items.end());
        // The count is checked first so that index 0 below is valid.
        QCOMPARE(captioned->captionUrls.size(), 1);
        QCOMPARE(awaited(fetched(captioned->captionUrls[0])), kSrt);
        // minidlna's own caption path is what the media URL gives.
        QCOMPARE(DlnaClient::miniDlnaCaptionUrl(*captioned->url), captioned->captionUrls[0]);
        // A caption must not leak to neighbours: the other 449 videos have none.
        for (const DlnaItem &item : items) {
            if (item.title != kCaptioned)
                QVERIFY(item.captionUrls.isEmpty());
        }
    }
};

ZELVO_TEST_GUILESS_MAIN(MinidlnaTest)
#include "tst_minidlna.moc"

} // namespace tst_minidlna
