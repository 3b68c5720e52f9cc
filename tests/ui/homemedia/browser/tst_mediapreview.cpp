// The preview of a listed file in a real window: a picture address never
// asks the loader, one key loads once for every preview of it, a preview
// gone before it settled asks nothing, and one gone before its turn, or
// handed a new key, takes its job out of the queue.
#include "app/entry.h"
#include "core/http/httpserver.h"
#include "core/waker.h"
#include "player/thumbs/mediathumbs.h"
#include "support/testenv.h"
#include "support/testmain.h"
#include "ui/kit/images/mediapreview.h"
#include "ui/viewtestkit.h"

#include <QBuffer>
#include <QCoroTimer>
#include <QGuiApplication>
#include <QImage>
#include <QRegularExpression>
#include <QTimer>

namespace tst_mediapreview {

using namespace zelvo;

namespace {

QByteArray png(QColor colour)
{
    QImage image(64, 36, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

QCoro::Task<> later(int ms)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
}

// Shrinks a picture made here through the thumbnail service, after a
// delay; counts the loads asked and the pictures actually produced.
class CountingLoader : public PreviewLoader {
public:
    int asked = 0;
    int produced = 0;
    int delayMs = 0;
    QTimer *gate = nullptr; // when set, each picture waits for its timeout

    QCoro::Task<std::optional<QByteArray>> loadPreview(QString cacheKey) override
    {
        ++asked;
        MediaThumbs::Producer producer = [this]() -> QCoro::Task<MediaThumbs::Bytes> {
            ++produced;
            co_await later(delayMs);
            if (gate) {
                Waker opened;
                opened.listen(gate, &QTimer::timeout);
                co_await opened.wait(std::chrono::seconds(30));
            }
            co_return png(Qt::red);
        };
        auto loading = MediaThumbs::instance().bytes(cacheKey, producer);
        co_return co_await std::move(loading);
    }
};

} // namespace

class MediaPreviewTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::QmlHarness> _harness;
    std::unique_ptr<QQmlComponent> _component;

    QQuickItem *preview(const QString &key, PreviewLoader *loader, const QString &url = {})
    {
        QObject *made = _component->createWithInitialProperties(
            {{QStringLiteral("parent"), QVariant::fromValue(_harness->window()->contentItem())},
             {QStringLiteral("cacheKey"), key},
             {QStringLiteral("url"), url},
             {QStringLiteral("loader"), QVariant::fromValue(static_cast<QObject *>(loader))}});
        return qobject_cast<QQuickItem *>(made);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(test::missingDisplay().isEmpty(), qPrintable(test::missingDisplay()));
        // Memory only: every case starts with nothing cached.
        MediaThumbs::supportDir = [] { return QString(); };
    }

    void init()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        MediaThumbs::resetInstanceForTest();
        _harness = std::make_unique<test::QmlHarness>();
        QVERIFY(_harness->load("import QtQuick\nWindow { width: 500; height: 400 }\n"));
        _component = std::make_unique<QQmlComponent>(&_harness->engine());
        _component->setData("import QtQuick\nimport Zelvo.Kit\nMediaPreview { width: 180; height: 101 }\n",
                            QUrl(QStringLiteral("qrc:/zelvo-tests/Preview.qml")));
        QVERIFY2(_component->isReady(), qPrintable(_component->errorString()));
    }

    void cleanup()
    {
        _component.reset();
        _harness.reset();
        MediaThumbs::resetInstanceForTest();
    }

    void aUrlNeverAsksTheLoader()
    {
        HttpServer server;
        server.setHandler([](const HttpRequest &, HttpResponder *responder) {
            responder->respond(200, {{"Content-Type", "image/png"}}, png(Qt::blue));
        });
        QVERIFY(server.listen());
        CountingLoader loader;
        std::unique_ptr<QQuickItem> item(preview(
            QStringLiteral("poster:x"), &loader, QStringLiteral("http://127.0.0.1:%1/poster.png").arg(server.port())));
        QVERIFY(item);
        QTRY_VERIFY(item->property("showsPicture").toBool());
        QCOMPARE(loader.asked, 0);
    }

    void twoPreviewsOfOneKeyMakeOneJob()
    {
        CountingLoader loader;
        loader.delayMs = 50;
        std::unique_ptr<QQuickItem> first(preview(QStringLiteral("mt:s1:/a.jpg"), &loader));
        std::unique_ptr<QQuickItem> second(preview(QStringLiteral("mt:s1:/a.jpg"), &loader));
        QTRY_VERIFY(first->property("showsPicture").toBool());
        QTRY_VERIFY(second->property("showsPicture").toBool());
        QCOMPARE(loader.produced, 1);
        // A third one later finds the bytes cached and asks nothing.
        std::unique_ptr<QQuickItem> third(preview(QStringLiteral("mt:s1:/a.jpg"), &loader));
        QTRY_VERIFY(third->property("showsPicture").toBool());
        QCOMPARE(loader.asked, 2);
    }

    void aPreviewGoneBeforeItsTurnDropsItsJob()
    {
        CountingLoader busy;
        busy.delayMs = 400;
        CountingLoader waiting;
        std::unique_ptr<QQuickItem> running(preview(QStringLiteral("mt:s1:/busy.jpg"), &busy));
        QTRY_COMPARE(busy.produced, 1);
        std::unique_ptr<QQuickItem> queued(preview(QStringLiteral("mt:s1:/later.jpg"), &waiting));
        QTRY_COMPARE(MediaThumbs::instance().queued(), qsizetype(1));
        queued.reset();
        QCOMPARE(MediaThumbs::instance().queued(), qsizetype(0));
        QTRY_VERIFY(running->property("showsPicture").toBool());
        QCOMPARE(waiting.produced, 0);
        // Forgotten, not failed: a new preview of the key loads it.
        std::unique_ptr<QQuickItem> again(preview(QStringLiteral("mt:s1:/later.jpg"), &waiting));
        QTRY_VERIFY(again->property("showsPicture").toBool());
        QCOMPARE(waiting.produced, 1);
    }

    // A card a scroll carries past asks for nothing: the load waits until
    // the preview has stayed a moment.
    void aPassingPreviewAsksNothing()
    {
        CountingLoader loader;
        std::unique_ptr<QQuickItem> pooled(preview(QStringLiteral("mt:s1:/pooled.jpg"), &loader));
        QVERIFY(QMetaObject::invokeMethod(pooled.get(), "release"));
        std::unique_ptr<QQuickItem> gone(preview(QStringLiteral("mt:s1:/gone.jpg"), &loader));
        gone.reset();
        std::unique_ptr<QQuickItem> staying(preview(QStringLiteral("mt:s1:/staying.jpg"), &loader));
        QTRY_VERIFY(staying->property("showsPicture").toBool());
        QTest::qWait(200);
        QCOMPARE(loader.asked, 1);
        QCOMPARE(MediaThumbs::instance().queued(), qsizetype(0));
    }

    // A view that reuses its cards hands a preview a new key, or pools it:
    // the job of the key it showed leaves the queue either way. A card taken
    // back from the pool for the entry it showed asks for that key again.
    void aReusedPreviewLeavesTheQueue()
    {
        QTimer gate; // opened by hand: the busy job runs until then
        gate.setSingleShot(true);
        CountingLoader busy;
        busy.gate = &gate;
        CountingLoader waiting;
        std::unique_ptr<QQuickItem> running(preview(QStringLiteral("mt:s1:/busy.jpg"), &busy));
        QTRY_COMPARE(busy.produced, 1);
        std::unique_ptr<QQuickItem> card(preview(QStringLiteral("mt:s1:/first.jpg"), &waiting));
        QTRY_COMPARE(MediaThumbs::instance().queued(), qsizetype(1));

        card->setProperty("cacheKey", QStringLiteral("mt:s1:/second.jpg"));
        QTRY_COMPARE(waiting.asked, 2);
        QCOMPARE(MediaThumbs::instance().queued(), qsizetype(1));

        std::unique_ptr<QQuickItem> pooled(preview(QStringLiteral("mt:s1:/third.jpg"), &waiting));
        QTRY_COMPARE(MediaThumbs::instance().queued(), qsizetype(2));
        QVERIFY(QMetaObject::invokeMethod(pooled.get(), "release"));
        QCOMPARE(MediaThumbs::instance().queued(), qsizetype(1));

        // Only the card's new key is made.
        gate.start(0);
        QTRY_VERIFY(card->property("showsPicture").toBool());
        QCOMPARE(waiting.produced, 1);
        QVERIFY(!pooled->property("showsPicture").toBool());

        QVERIFY(QMetaObject::invokeMethod(pooled.get(), "resume"));
        QTRY_VERIFY(pooled->property("showsPicture").toBool());
        QCOMPARE(waiting.produced, 2);
    }
};

ZELVO_TEST_FUNCTION(tst_mediapreview)(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    prepareProcess(app);
    MediaPreviewTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mediapreview.moc"
} // namespace tst_mediapreview
