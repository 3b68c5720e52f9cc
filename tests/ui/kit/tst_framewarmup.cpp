// The unseen warm-up box in a real window under Xvfb: with nothing else
// asking for frames it goes through its steps, each held for a frame the
// window drew, and ends; what it holds never reaches the screen; the glyph
// warm-up of fonts and icons runs through it without a QML warning.
#include "support/testmain.h"
#include "support/testenv.h"
#include "ui/kit/theme/framewarmup.h"
#include "ui/viewtestkit.h"

#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_framewarmup {

using namespace zelvo;

namespace {

const QByteArray kWindow = R"(
import QtQuick
import Zelvo.Kit

Window {
    width: 300
    height: 300
    visible: true
    color: "black"

    FrameWarmup {
        id: boxes
        objectName: "boxes"
        x: 50
        y: 50
        steps: 3
        // Drawn all along: the box of no size clips it away.
        Rectangle {
            width: 200
            height: 200
            color: "red"
        }
    }

    GlyphWarmup {
        objectName: "glyphs"
        fonts: [Qt.font({ pixelSize: 16 }), Qt.font({ pixelSize: 16, weight: Font.Bold })]
        icons: ["close", "search_off"]
    }
}
)";

} // namespace

class FrameWarmupTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::QmlHarness> _h;

private Q_SLOTS:
    void initTestCase()
    {
        const QString missing = test::missingDisplay();
        if (!missing.isEmpty())
            QFAIL(qPrintable(missing));
    }

    void init()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        _h = std::make_unique<test::QmlHarness>();
    }

    void cleanup() { _h.reset(); }

    void stepsEachDrawnThenEnds()
    {
        // The steps each sync took in, noted on the render thread while the
        // main thread waits.
        QMutex lock;
        QSet<int> synced;
        QQuickWindow *window = _h->load(kWindow, QStringLiteral("FrameWarmup.qml"));
        QVERIFY(window);
        auto *boxes = qobject_cast<FrameWarmup *>(_h->item(QStringLiteral("boxes")));
        auto *glyphs = qobject_cast<FrameWarmup *>(_h->item(QStringLiteral("glyphs")));
        QVERIFY(boxes && glyphs);
        QObject context;
        QObject::connect(
            window, &QQuickWindow::afterSynchronizing, &context,
            [&] {
                const QMutexLocker locked(&lock);
                synced.insert(boxes->step());
            },
            Qt::DirectConnection);
        QCOMPARE(glyphs->steps(), 3); // two fonts, then the icons

        // Nothing else asks for frames: the box asks for its own.
        QTRY_COMPARE_WITH_TIMEOUT(boxes->step(), 3, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(glyphs->step(), 3, 10000);
        {
            const QMutexLocker locked(&lock);
            for (int step = 0; step < 3; ++step)
                QVERIFY2(synced.contains(step), qPrintable(QStringLiteral("step %1 never drawn").arg(step)));
        }
        // Done for good: later frames change nothing.
        QVERIFY(test::waitFrameSwapped(window));
        QCOMPARE(boxes->step(), 3);
        QObject::disconnect(window, nullptr, &context, nullptr);
    }

    void holdsNothingVisible()
    {
        QQuickWindow *window = _h->load(kWindow, QStringLiteral("FrameWarmup.qml"));
        QVERIFY(window);
        QVERIFY(test::waitFrameSwapped(window));
        const QImage image = window->grabWindow();
        const qreal ratio = window->devicePixelRatio();
        for (const QPoint at : {QPoint(50, 50), QPoint(60, 60), QPoint(150, 150), QPoint(249, 249)}) {
            const QColor colour = image.pixelColor(int(at.x() * ratio), int(at.y() * ratio));
            QCOMPARE(colour, QColor(Qt::black));
        }
    }
};

ZELVO_TEST_MAIN(FrameWarmupTest)

#include "tst_framewarmup.moc"
} // namespace tst_framewarmup
