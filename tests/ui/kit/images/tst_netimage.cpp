// Network images against a loopback image server under Xvfb at a device
// pixel ratio of 1.5: the sized poster address on the wire, decoding at the
// width of the place, the disk cache, no request without an http(s)
// address, the placeholder on failure and the previous picture kept while
// the next one loads.
#include "app/entry.h"
#include "support/testmain.h"
#include "ui/kit/images/imagecache.h"
#include "ui/kit/images/netimageurl.h"
#include "ui/viewtestkit.h"
#include "core/http/httpserver.h"
#include "support/testenv.h"

#include <QBuffer>
#include <QDateTime>
#include <QDirIterator>
#include <QRandomGenerator>
#include <QGuiApplication>
#include <QImage>
#include <QMutex>
#include <QPointer>
#include <QQmlExpression>
#include <QQmlProperty>
#include <QRegularExpression>
#include <QSGTexture>
#include <QSGTextureProvider>
#include <QStandardPaths>
#include <QTest>

#include <memory>

// Its own namespace: the files of a test folder compile together.
namespace tst_netimage {

using namespace zelvo;

namespace {

// Serves PNGs made here: any path ending in ".png", filled with the colour
// of its query item c (default 3366cc) at the size of s (default 600x900).
// "/missing.png" is 404, "/broken.png" is not a picture, "/to-file.png"
// redirects to a local file, and paths under "/slow/" wait for release().
class ImageServer {
public:
    struct Seen {
        QByteArray target;
        bool conditional = false;
    };

    ImageServer()
    {
        _server.setHandler([this](const HttpRequest &request, HttpResponder *responder) {
            _seen.append({request.target,
                          request.hasHeader("If-None-Match") || request.hasHeader("If-Modified-Since")});
            handle(request, responder);
        });
    }

    bool listen() { return _server.listen(); }
    QString url(const QString &pathAndQuery) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(_server.port()).arg(pathAndQuery);
    }
    const QList<Seen> &seen() const { return _seen; }
    int countOf(const QByteArray &target) const
    {
        return int(std::count_if(_seen.cbegin(), _seen.cend(),
                                 [&](const Seen &s) { return s.target == target && !s.conditional; }));
    }
    int held() const { return int(_held.size()); }
    void release()
    {
        for (const auto &[responder, request] : std::as_const(_held)) {
            if (responder)
                answer(request, responder);
        }
        _held.clear();
    }

private:
    void handle(const HttpRequest &request, HttpResponder *responder)
    {
        if (request.path == QLatin1String("/missing.png"))
            return responder->respond(404, {{"Content-Type", "text/plain"}}, "missing\n");
        if (request.path == QLatin1String("/broken.png"))
            return responder->respond(200, {{"Content-Type", "image/png"}}, "this is not a picture");
        if (request.path == QLatin1String("/to-file.png"))
            return responder->respond(302, {{"Location", "file:///etc/hostname"}});
        if (!request.path.endsWith(QLatin1String(".png")))
            return responder->respond(404);
        if (request.path.startsWith(QLatin1String("/slow/")))
            return _held.append({QPointer<HttpResponder>(responder), request});
        answer(request, responder);
    }

    static void answer(const HttpRequest &request, HttpResponder *responder)
    {
        const QString colour = request.queryValue(QStringLiteral("c"));
        const QStringList size = request.queryValue(QStringLiteral("s")).split(u'x');
        // Eight digits are a colour with alpha first (#AARRGGBB).
        QImage image(size.size() == 2 ? size[0].toInt() : 600, size.size() == 2 ? size[1].toInt() : 900,
                     colour.size() == 8 ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        image.fill(QColor(u'#' + (colour.isEmpty() ? QStringLiteral("3366cc") : colour)));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        responder->respond(200,
                           {{"Content-Type", "image/png"},
                            {"Cache-Control", "max-age=3600"},
                            {"Last-Modified", "Mon, 07 Dec 2026 10:00:00 GMT"}},
                           png);
    }

    HttpServer _server;
    QList<Seen> _seen;
    QList<QPair<QPointer<HttpResponder>, HttpRequest>> _held;
};

// A window of NetImage elements (objectNames "img" and "other").
QByteArray windowWith(const QString &images)
{
    return QStringLiteral("import QtQuick\nimport Zelvo.Kit\n"
                          "Window { width: 400; height: 300; color: \"white\"\n%1\n}\n")
        .arg(images)
        .toUtf8();
}

QString netImage(const QString &name, const QString &url, const QString &more = {})
{
    return QStringLiteral("NetImage { objectName: \"%1\"; width: 150; height: 225; url: \"%2\"; %3 }\n")
        .arg(name, url, more);
}

// The size of the texture the scene graph draws for the image: the size it
// was decoded at. Read on the render thread during the sync, while this
// thread waits for it, so that no emission can still be running once this
// returns or race with changes to the item; the result is shared with the
// functor. (Read after rendering, a late emission now and then locked the
// mutex of this returned frame, and the render thread, and with it the
// window's teardown in cleanup, waited for ever.)
QSize drawnTextureSize(QQuickWindow *window, QQuickItem *image)
{
    struct Drawn {
        QMutex mutex;
        QSize size;
    };
    const auto drawn = std::make_shared<Drawn>();
    const QPointer<QQuickItem> item(image);
    const auto connection = QObject::connect(
        window, &QQuickWindow::afterSynchronizing, window,
        [drawn, item] {
            QSGTextureProvider *provider = item ? item->textureProvider() : nullptr;
            QSGTexture *texture = provider ? provider->texture() : nullptr;
            const QMutexLocker lock(&drawn->mutex);
            if (texture)
                drawn->size = texture->textureSize();
        },
        Qt::DirectConnection);
    window->update();
    (void)QTest::qWaitFor(
        [&] {
            const QMutexLocker lock(&drawn->mutex);
            return drawn->size.isValid();
        },
        3000);
    QObject::disconnect(connection);
    const QMutexLocker lock(&drawn->mutex);
    return drawn->size;
}

QColor paletteSurface(QQuickItem *inContext)
{
    QQmlExpression expression(qmlContext(inContext), inContext, QStringLiteral("AppPalette.surface"));
    return expression.evaluate().value<QColor>();
}

int cacheFiles()
{
    int count = 0;
    QDirIterator it(ImageCache::directory(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++count;
    }
    return count;
}

} // namespace

class NetImageTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ImageServer> _server;
    std::unique_ptr<test::QmlHarness> _harness;

    QQuickItem *load(const QString &images)
    {
        _harness = std::make_unique<test::QmlHarness>();
        if (!_harness->load(windowWith(images)))
            return nullptr;
        return _harness->item(QStringLiteral("img"));
    }
    static QQuickItem *picture(QQuickItem *netImage)
    {
        return netImage->property("picture").value<QQuickItem *>();
    }
    static bool waitShown(QQuickItem *netImage)
    {
        return QTest::qWaitFor([&] { return netImage->property("showsPicture").toBool(); }, 5000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(test::missingDisplay().isEmpty(), qPrintable(test::missingDisplay()));
        QVERIFY(ImageCache::directory().startsWith(
            QStandardPaths::writableLocation(QStandardPaths::CacheLocation)));
    }

    void init()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        setSizedImageHostsForTests({});
        _server = std::make_unique<ImageServer>();
        QVERIFY(_server->listen());
    }

    void cleanup()
    {
        _harness.reset();
        _server.reset();
        setSizedImageHostsForTests({});
    }

    void sizedImageUrl_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("large");
        QTest::addColumn<QString>("expected");
        const QString poster = QStringLiteral("https://image.tmdb.org/t/p/w500/abc.jpg");
        QTest::newRow("card") << poster << false << "https://image.tmdb.org/t/p/w342/abc.jpg";
        QTest::newRow("sharp header") << poster << true << "https://image.tmdb.org/t/p/w780/abc.jpg";
        QTest::newRow("original size, query kept")
            << "http://image.tmdb.org/t/p/original/a%20b.jpg?x=1" << false
            << "http://image.tmdb.org/t/p/w342/a%20b.jpg?x=1";
        QTest::newRow("subdomain") << "https://cdn.image.tmdb.org/t/p/w185/a.jpg" << false
                                   << "https://cdn.image.tmdb.org/t/p/w342/a.jpg";
        QTest::newRow("host in capitals") << "https://IMAGE.TMDB.org/t/p/w92/a.jpg" << true
                                          << "https://image.tmdb.org/t/p/w780/a.jpg";
        // The host name elsewhere in the address is another server's path.
        const QStringList unchanged{
            QStringLiteral("https://example.com/image.tmdb.org/t/p/w500/a.jpg"),
            QStringLiteral("https://example.com/p?u=https://image.tmdb.org/t/p/w500/a.jpg"),
            QStringLiteral("https://image.tmdb.org.example.com/t/p/w500/a.jpg"),
            QStringLiteral("https://notimage.tmdb.org/t/p/w500/a.jpg"),
            QStringLiteral("https://image.tmdb.org@example.com/t/p/w500/a.jpg"),
            QStringLiteral("https://image.tmdb.org/x/t/p/w500/a.jpg"),
            QStringLiteral("https://image.tmdb.org/T/P/w500/a.jpg"),
            QStringLiteral("https://image.tmdb.org/t/p/w500"),
            QStringLiteral("ftp://image.tmdb.org/t/p/w500/a.jpg"),
            QStringLiteral("http://provider.example:8080/images/logo.png"),
            QString(),
        };
        for (const QString &url : unchanged)
            QTest::newRow(qPrintable(QStringLiteral("unchanged ") + url)) << url << false << url;
    }

    void sizedImageUrl()
    {
        QFETCH(QString, url);
        QFETCH(bool, large);
        QFETCH(QString, expected);
        QCOMPARE(zelvo::sizedImageUrl(url, large), expected);
        QCOMPARE(zelvo::sizedImageUrl(url, large).isNull(), expected.isNull());
    }

    void onlyHttpAddressesAreFetched_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");
        QTest::newRow("absent") << QString() << QString();
        QTest::newRow("blank") << "  " << QString();
        QTest::newRow("file") << "file:///etc/hostname" << QString();
        QTest::newRow("qrc") << "qrc:/qt/qml/Zelvo/Kit/assets/x.png" << QString();
        QTest::newRow("data") << "data:image/png;base64,iVBORw0KGgo=" << QString();
        QTest::newRow("ftp") << "ftp://127.0.0.1/p.png" << QString();
        QTest::newRow("relative") << "//127.0.0.1/p.png" << QString();
        QTest::newRow("no host") << "http:///p.png" << QString();
        QTest::newRow("http") << " HTTP://127.0.0.1:8/a.png " << "http://127.0.0.1:8/a.png";
        QTest::newRow("https, sized") << "https://image.tmdb.org/t/p/w500/a.jpg"
                                      << "https://image.tmdb.org/t/p/w342/a.jpg";
    }

    void onlyHttpAddressesAreFetched()
    {
        QFETCH(QString, url);
        QFETCH(QString, expected);
        QCOMPARE(netImageSource(url, false), QUrl(expected));
    }

    void serverSeesTheSizedAddress_data()
    {
        QTest::addColumn<bool>("loopbackIsPosterHost");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("large");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("card") << true << "/t/p/w500/p.png" << false << QByteArray("/t/p/w342/p.png");
        QTest::newRow("header") << true << "/t/p/w500/p.png" << true << QByteArray("/t/p/w780/p.png");
        QTest::newRow("other path") << true << "/img/t/p/w500/p.png" << false
                                    << QByteArray("/img/t/p/w500/p.png");
        QTest::newRow("other host") << false << "/t/p/w500/p.png" << true << QByteArray("/t/p/w500/p.png");
    }

    void serverSeesTheSizedAddress()
    {
        QFETCH(bool, loopbackIsPosterHost);
        QFETCH(QString, path);
        QFETCH(bool, large);
        QFETCH(QByteArray, expected);
        if (loopbackIsPosterHost)
            setSizedImageHostsForTests({QStringLiteral("127.0.0.1")});
        QQuickItem *image = load(netImage(QStringLiteral("img"), _server->url(path),
                                          QStringLiteral("decodeWidth: 150; large: %1").arg(large ? "true" : "false")));
        QVERIFY(image);
        QVERIFY(waitShown(image));
        QCOMPARE(_server->seen().size(), 1);
        QCOMPARE(_server->seen().first().target, expected);
    }

    void decodesAtThePlaceWidth_data()
    {
        QTest::addColumn<QString>("fileSize");
        QTest::addColumn<int>("decodeWidth");
        QTest::addColumn<QSize>("decoded");
        // 150 logical pixels at a pixel ratio of 1.5 are 225 pixels.
        QTest::newRow("card") << "600x900" << 150 << QSize(225, 338);
        QTest::newRow("no decode width") << "600x900" << 0 << QSize(600, 900);
        QTest::newRow("never enlarged") << "100x150" << 150 << QSize(100, 150);
    }

    void decodesAtThePlaceWidth()
    {
        QFETCH(QString, fileSize);
        QFETCH(int, decodeWidth);
        QFETCH(QSize, decoded);
        QQuickItem *image = load(netImage(QStringLiteral("img"), _server->url(QStringLiteral("/d.png?s=") + fileSize),
                                          QStringLiteral("decodeWidth: %1").arg(decodeWidth)));
        QVERIFY(image);
        QCOMPARE(_harness->window()->effectiveDevicePixelRatio(), 1.5);
        QVERIFY(waitShown(image));
        QCOMPARE(drawnTextureSize(_harness->window(), picture(image)), decoded);
    }

    void secondLoadComesFromTheDiskCache()
    {
        const QString url = _server->url(QStringLiteral("/cached.png?c=884422"));
        QQuickItem *image = load(netImage(QStringLiteral("img"), url, QStringLiteral("decodeWidth: 150")));
        QVERIFY(image);
        QVERIFY(waitShown(image));
        QVERIFY(QTest::qWaitFor([] { return cacheFiles() > 0; }, 3000));
        // A new engine, and another decode width so that no picture held in
        // memory can answer: only the disk cache can.
        image = load(netImage(QStringLiteral("img"), url, QStringLiteral("decodeWidth: 100")));
        QVERIFY(image);
        QVERIFY(waitShown(image));
        QCOMPARE(drawnTextureSize(_harness->window(), picture(image)).width(), 150);
        QCOMPARE(_server->countOf("/cached.png?c=884422"), 1);
        QCOMPARE(_server->seen().size(), 1);
    }

    void noAddressMakesNoRequest_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("empty") << QString();
        QTest::newRow("not http") << "ftp://127.0.0.1/p.png";
        QTest::newRow("local file") << "file:///etc/hostname";
    }

    void noAddressMakesNoRequest()
    {
        QFETCH(QString, url);
        // A second image that does load shows when the first one's request
        // would have reached the server. Its address is new each time: a
        // server of a later row can get the port of an earlier one, and the
        // disk cache would then answer for it.
        const QString other = QStringLiteral("/other.png?n=%1").arg(QRandomGenerator::global()->generate64());
        QQuickItem *image = load(netImage(QStringLiteral("img"), url)
                                 + QStringLiteral("NetImage { objectName: \"other\"; x: 200; width: 100; "
                                                  "height: 100; url: \"%1\" }")
                                       .arg(_server->url(other)));
        QVERIFY(image);
        QVERIFY(waitShown(_harness->item(QStringLiteral("other"))));
        QTest::qWait(100);
        QCOMPARE(_server->seen().size(), 1);
        QCOMPARE(_server->seen().first().target, other.toLatin1());
        QCOMPARE(image->property("status").toInt(), 0); // Image.Null
        QVERIFY(!image->property("showsPicture").toBool());
        QCOMPARE(_harness->pixel(QPoint(75, 100)), paletteSurface(image));
    }

    void failuresShowThePlaceholder_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("qtSays");
        QTest::newRow("404") << "/missing.png" << "server replied: Not Found";
        QTest::newRow("not a picture") << "/broken.png" << "Unsupported image format";
        // The network manager follows no redirect off http(s).
        QTest::newRow("redirect to a file") << "/to-file.png" << "Unknown protocol specified";
    }

    void failuresShowThePlaceholder()
    {
        QFETCH(QString, path);
        QFETCH(QString, qtSays);
        // The image element itself reports every failed load.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(qtSays)));
        QQuickItem *image = load(netImage(
            QStringLiteral("img"), _server->url(path),
            QStringLiteral("placeholder: Component { Rectangle { color: \"#00ff00\" } }")));
        QVERIFY(image);
        QTRY_COMPARE(image->property("status").toInt(), 3); // Image.Error
        QVERIFY(!image->property("showsPicture").toBool());
        QCOMPARE(_harness->pixel(QPoint(75, 100)), QColor(0x00, 0xff, 0x00));
        QCOMPARE(_server->seen().size(), 1);
    }

    void placeholderUntilTheFirstFrameThenThePreviousPictureStays()
    {
        QQuickItem *image =
            load(netImage(QStringLiteral("img"), _server->url(QStringLiteral("/slow/a.png?c=ff0000"))));
        QVERIFY(image);
        QTRY_COMPARE(_server->held(), 1);
        const QColor surface = paletteSurface(image);
        QCOMPARE(_harness->pixel(QPoint(75, 100)), surface);
        _server->release();
        QVERIFY(waitShown(image));
        QTRY_COMPARE(_harness->pixel(QPoint(75, 100)), QColor(0xff, 0x00, 0x00));

        // The next picture replaces the shown one only once it is there.
        image->setProperty("url", _server->url(QStringLiteral("/slow/b.png?c=0000ff")));
        QTRY_COMPARE(_server->held(), 1);
        QVERIFY(image->property("showsPicture").toBool());
        QCOMPARE(_harness->pixel(QPoint(75, 100)), QColor(0xff, 0x00, 0x00));
        _server->release();
        QTRY_COMPARE(_harness->pixel(QPoint(75, 100)), QColor(0x00, 0x00, 0xff));

        // A failing next picture leaves the placeholder, not the old one.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("missing.png - server replied: Not Found")));
        image->setProperty("url", _server->url(QStringLiteral("/missing.png")));
        QTRY_COMPARE(image->property("status").toInt(), 3);
        QCOMPARE(_harness->pixel(QPoint(75, 100)), surface);

        image->setProperty("url", _server->url(QStringLiteral("/slow/a.png?c=ff0000")));
        QVERIFY(waitShown(image)); // from memory: no new request
        image->setProperty("url", QString());
        QTRY_VERIFY(!image->property("showsPicture").toBool());
        QCOMPARE(_harness->pixel(QPoint(75, 100)), surface);
        QCOMPARE(_server->seen().size(), 3);
    }

    // A poster card draws its rounded surface only where its title box does
    // not cover it: while the picture loads the square box shows, corners
    // and all; under a picture that lets it through, the surface shows again.
    void posterSurfaceUnderItsPicture()
    {
        _harness = std::make_unique<test::QmlHarness>();
        QVERIFY(_harness->load(windowWith(
            QStringLiteral("PosterCard { objectName: \"card\"; width: 150; height: 225; imageWidth: 150; "
                           "item: ({ title: \"Amber Night\", picture: \"%1\" }) }")
                .arg(_server->url(QStringLiteral("/slow/clear.png?c=00000000"))))));
        QQuickItem *card = _harness->item(QStringLiteral("card"));
        QVERIFY(card);
        QQuickItem *image = test::findItem(card, QStringLiteral("posterPicture"));
        QQuickItem *surface = test::findItem(card, QStringLiteral("cardSurface"));
        QVERIFY(image && surface);
        const QColor colour = paletteSurface(card);
        QTRY_COMPARE(_server->held(), 1);
        QVERIFY(!surface->isVisible());
        QCOMPARE(_harness->pixel(QPoint(75, 100)), colour);
        QCOMPARE(_harness->pixel(QPoint(1, 1)), colour);

        _server->release();
        QVERIFY(waitShown(image));
        QVERIFY(surface->isVisible());
        QTRY_COMPARE(_harness->pixel(QPoint(75, 100)), colour);
        QCOMPARE(_harness->pixel(QPoint(1, 1)), QColor(Qt::white));
    }
};

ZELVO_TEST_FUNCTION(tst_netimage)(int argc, char **argv)
{
    // Pictures are decoded for the device pixels of their place.
    qputenv("QT_SCALE_FACTOR", "1.5");
    QGuiApplication app(argc, argv);
    prepareProcess(app);
    NetImageTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_netimage.moc"
} // namespace tst_netimage
