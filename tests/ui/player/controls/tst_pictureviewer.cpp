// The picture viewer's pictures: decoding within what the screen can show,
// the counter, a loader that yields nothing, and addresses with a login
// fetched afresh (never answered from a cache).
#include "core/http/httpserver.h"
#include "support/testmain.h"
#include "ui/player/controls/pictureviewer.h"

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QtEndian>

// Its own namespace: the files of a test folder compile together.
namespace tst_pictureviewer {

using namespace zelvo;

namespace {

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

quint32 crc32Of(const char *data, int size)
{
    quint32 crc = 0xFFFFFFFFu;
    for (int i = 0; i < size; ++i) {
        crc ^= quint8(data[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A valid 1 × 1 PNG whose header claims width × height.
QByteArray claimingPng(quint32 width, quint32 height)
{
    QImage one(1, 1, QImage::Format_RGB32);
    one.fill(Qt::red);
    QByteArray png = encoded(one, "PNG");
    // Signature (8), IHDR length (4), "IHDR" (4), then width and height.
    qToBigEndian(width, png.data() + 16);
    qToBigEndian(height, png.data() + 20);
    const quint32 crc = crc32Of(png.constData() + 12, 17);
    qToBigEndian(crc, png.data() + 29);
    return png;
}

QCoro::Task<std::optional<QByteArray>> yield(std::optional<QByteArray> bytes)
{
    co_return bytes;
}

ViewerImage fromBytes(const QString &name, std::optional<QByteArray> bytes)
{
    ViewerImage image;
    image.name = name;
    image.load = [bytes] { return yield(bytes); };
    return image;
}

} // namespace

class PictureViewerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void decode_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("expected"); // invalid: the broken view
        QImage small(64, 48, QImage::Format_RGB32);
        small.fill(Qt::blue);
        QImage large(4000, 3000, QImage::Format_RGB32);
        large.fill(Qt::green);
        QTest::newRow("small picture as it is") << encoded(small, "PNG") << QSize(64, 48);
        QTest::newRow("large photo scaled to twice the screen") << encoded(large, "JPG") << QSize(1600, 1200);
        QTest::newRow("tiny file claiming 30000 x 30000") << claimingPng(30000, 30000) << QSize();
        QTest::newRow("tiny file claiming 9000 x 7000") << claimingPng(9000, 7000) << QSize();
        QTest::newRow("not a picture") << QByteArray("hello") << QSize();
    }
    void decode()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, expected);
        const QImage image = PictureViewer::decode(bytes, QSize(800, 600));
        QCOMPARE(image.isNull() ? QSize() : image.size(), expected);
    }

    // Five pictures from the fourth: "4 / 5"; a loader without bytes and a
    // file that only claims a huge picture fail on their page alone.
    void pagesAndCounter()
    {
        QImage picture(32, 32, QImage::Format_RGB32);
        picture.fill(Qt::yellow);
        PictureViewer viewer;
        viewer.setImages({fromBytes(QStringLiteral("a.png"), encoded(picture, "PNG")),
                          fromBytes(QStringLiteral("b.png"), std::nullopt),
                          fromBytes(QStringLiteral("c.png"), claimingPng(30000, 30000)),
                          fromBytes(QStringLiteral("d.png"), encoded(picture, "PNG")),
                          fromBytes(QStringLiteral("e.png"), encoded(picture, "PNG"))},
                         3);
        QCOMPARE(viewer.counter(), QStringLiteral("4 / 5"));
        QCOMPARE(viewer.name(), QStringLiteral("d.png"));
        for (int i = 0; i < 4; ++i)
            viewer.loadPage(i);
        QTRY_COMPARE(viewer.pageState(0), QStringLiteral("ready"));
        QTRY_COMPARE(viewer.pageState(1), QStringLiteral("failed"));
        QTRY_COMPARE(viewer.pageState(2), QStringLiteral("failed"));
        QTRY_COMPARE(viewer.pageState(3), QStringLiteral("ready"));
        QCOMPARE(viewer.image(3).size(), QSize(32, 32));
        viewer.setIndex(4);
        QCOMPARE(viewer.counter(), QStringLiteral("5 / 5"));

        PictureViewer single;
        single.setImages({fromBytes(QStringLiteral("x"), std::nullopt)}, 0);
        QCOMPARE(single.counter(), QStringLiteral("1 / 1"));
    }

    // A picture address carrying a login is fetched every time it is
    // shown, from the server: nothing keeps it under that address.
    void addressesWithALogin()
    {
        QImage picture(16, 16, QImage::Format_RGB32);
        picture.fill(Qt::white);
        const QByteArray png = encoded(picture, "PNG");
        HttpServer server;
        int served = 0;
        server.setHandler([&](const HttpRequest &, HttpResponder *responder) {
            ++served;
            responder->respond(200, {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("image/png")},
                                     {QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("max-age=3600")}},
                               png);
        });
        QVERIFY(server.listen());
        const QString url = QStringLiteral("http://me:secret@127.0.0.1:%1/pictures/a.png").arg(server.port());
        for (int round = 1; round <= 2; ++round) {
            PictureViewer viewer;
            viewer.setImageList({QVariantMap{{QStringLiteral("name"), QStringLiteral("a.png")},
                                             {QStringLiteral("url"), url}}});
            viewer.loadPage(0);
            QTRY_COMPARE(viewer.pageState(0), QStringLiteral("ready"));
            QCOMPARE(served, round);
        }
    }
};

ZELVO_TEST_MAIN(PictureViewerTest)

#include "tst_pictureviewer.moc"
} // namespace tst_pictureviewer
