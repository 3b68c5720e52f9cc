// The overlay views of the player as they are drawn: the seek preview's
// sizes and texts, the top bar's one- or two-line layout, the feedback's
// place, the skip symbol and the badges.
#include "support/testmain.h"
#include "ui/viewtestkit.h"

#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_playerviews {

using namespace zelvo;

// Each case writes a small QML window as text, loads it through a harness of its own and finds the
// views by object name, so no scene carries over from one case or data row to the next. The checks
// read geometry, text and visibility straight from the items. In the table-driven cases the row's
// values are spliced into the QML source itself.
class PlayerViewsTest : public QObject {
    Q_OBJECT

    QString textOf(test::QmlHarness &harness, const QString &name)
    {
        // An item that is missing or hidden, also through a hidden parent, gives the same empty
        // string as an item without text. An empty expected text in a data row therefore means
        // that nothing is to be read there.
        QQuickItem *item = harness.item(name);
        return item && item->isVisible() ? item->property("text").toString() : QString();
    }

private Q_SLOTS:
    // Qt Test forgets this pattern after each test function, so it is set in init(), which also
    // runs before each data row. Any warning, such as a failed QML binding, then fails the case.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    void seekPreview_data()
    {
        QTest::addColumn<QString>("size");
        QTest::addColumn<bool>("thumbnail");
        QTest::addColumn<double>("total");
        QTest::addColumn<QSizeF>("box");
        QTest::addColumn<QString>("big");
        QTest::addColumn<QString>("strip");
        // The position is 3900000 ms, 65 minutes, hence 1:05:00; the total of 7200000 ms gives
        // 2:00:00. The three boxes are all 16:9.
        QTest::newRow("medium, no picture") << "medium" << false << 7200000.0 << QSizeF(160, 90) << "1:05:00"
                                            << "/ 2:00:00";
        // A total of 0 stands for an unknown length: the time stays and the strip with the total
        // goes.
        QTest::newRow("small, total unknown") << "small" << false << 0.0 << QSizeF(112, 63) << "1:05:00" << "";
        // With a picture the position moves from the big text into the strip, and the total is not
        // shown although it is known.
        QTest::newRow("large, with a picture") << "large" << true << 7200000.0 << QSizeF(224, 126) << ""
                                               << "1:05:00";
    }
    void seekPreview()
    {
        QFETCH(QString, size);
        QFETCH(bool, thumbnail);
        QFETCH(double, total);
        QFETCH(QSizeF, box);
        QFETCH(QString, big);
        QFETCH(QString, strip);
        test::QmlHarness harness;
        // A data URL keeps the picture inside the QML text, so the thumbnail needs no file or
        // server.
        const QByteArray picture = thumbnail ? "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC" : "";
        // The quotes around the size and the thumbnail belong to the literal pieces, while the
        // total goes in bare as a number. QByteArray::number keeps six significant digits, so
        // 7200000 is written as 7.2e+06, which QML reads as the same value; a total with more
        // digits would arrive rounded.
        QQuickWindow *window = harness.load(QByteArray(R"(
            import QtQuick
            import Zelvo.Player
            Window {
                width: 400; height: 300
                SeekPreview { position: 3900000; total: )") + QByteArray::number(total) + R"(; previewSize: ")"
                                            + size.toUtf8() + R"("; thumbnail: ")" + picture + R"(" }
            })");
        QVERIFY(window);
        QQuickItem *bubble = harness.item(QStringLiteral("seekPreview"));
        QCOMPARE(bubble->size(), box);
        QCOMPARE(textOf(harness, QStringLiteral("seekPreviewTime")), big);
        QCOMPARE(textOf(harness, QStringLiteral("seekPreviewStrip")), strip);
    }

    // One row from 560 pixels, two lines below; the buttons shrink, never grow.
    void barTail_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("oneRow");
        QTest::newRow("560") << 560 << true;
        QTest::newRow("559") << 559 << false;
        // The only row in which the 400 pixel buttons do not fit: their scale may be at most 300 /
        // 400 = 0.75.
        QTest::newRow("300") << 300 << false;
    }
    void barTail()
    {
        QFETCH(int, width);
        QFETCH(bool, oneRow);
        test::QmlHarness harness;
        QQuickWindow *window = harness.load(QByteArray(R"(
            import QtQuick
            import Zelvo.Player
            Window {
                width: )") + QByteArray::number(width) + R"(; height: 200
                PlayerBarTail {
                    objectName: "tail"
                    width: parent.width
                    leading: [ Rectangle { width: 48; height: 48 } ]
                    middle: Item { width: 10; height: 20 }
                    buttons: [ Rectangle { width: 400; height: 48 } ]
                }
            })");
        QVERIFY(window);
        QQuickItem *tail = harness.item(QStringLiteral("tail"));
        QQuickItem *buttons = harness.item(QStringLiteral("playerBarButtons"));
        QCOMPARE(tail->property("oneRow").toBool(), oneRow);
        QCOMPARE(buttons->y() > 0, !oneRow);
        // On one row the leading 48 pixels and a further 80 are taken off, so a width of 560
        // leaves 432 for the buttons. On two lines they have the full width, 559 or 300.
        const double room = oneRow ? width - 48 - 80 : width;
        QVERIFY(buttons->scale() <= 1.0);
        // This is an upper bound with half a pixel of tolerance; the next check adds that the
        // scale is exactly 1 whenever the buttons fit.
        QVERIFY2(400 * buttons->scale() <= room + 0.5, qPrintable(QString::number(buttons->scale())));
        QCOMPARE(buttons->scale() == 1.0, 400 <= room);
    }

    // The feedback sits right of the centre for a forward skip; SkipIcon
    // shows its number; the badges take no space at speed 1 without a
    // sleep timer.
    void smallViews()
    {
        test::QmlHarness harness;
        // The parentheses around the content make its braces an object literal; without them QML
        // would read a block of statements.
        QQuickWindow *window = harness.load(R"(
            import QtQuick
            import Zelvo.Player
            Window {
                width: 300; height: 300
                PlayerGestureOverlay { content: ({ icon: "fastForward", text: "+10 s", alignment: 0.62 }) }
                SkipIcon { objectName: "skip"; seconds: 15; forward: true }
                PlayerStatusBadges { objectName: "badgesPlain"; speed: 1.0 }
                PlayerStatusBadges { objectName: "badgesFast"; speed: 0.75 }
            })");
        QVERIFY(window);
        QCOMPARE(textOf(harness, QStringLiteral("gestureFeedbackText")), QStringLiteral("+10 s"));
        QQuickItem *box = harness.item(QStringLiteral("gestureFeedback"));
        QCOMPARE(box->width(), 132.0);
        // A centred box would start at (300 - 132) / 2 = 84.
        QVERIFY(box->x() > (300 - 132) / 2);
        QCOMPARE(textOf(harness, QStringLiteral("skipIconNumber")), QStringLiteral("15"));
        QCOMPARE(harness.item(QStringLiteral("badgesPlain"))->implicitWidth(), 0.0);
        QVERIFY(harness.item(QStringLiteral("badgesFast"))->implicitWidth() > 0);
        // The feedback's and the badges' icons draw.
        QCOMPARE(test::undrawnCharacters(window->contentItem()), QStringList());
    }

    // The picture viewer page: five pictures from the fourth count 4 of 5;
    // an arrow press turns one page, its repeats none; a picture that does
    // not decode shows the broken view on its page alone.
    void pictureViewerPage()
    {
        // Declared before the harness, so the folder is removed only after the window that reads
        // from it is gone.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QStringList entries;
        for (int i = 0; i < 5; ++i) {
            const QString path = dir.filePath(QStringLiteral("p%1.png").arg(i));
            // The last file has a picture's name but plain text inside. It lies one page after the
            // initial one, so a single press reaches it.
            if (i == 4) {
                QFile bad(path);
                QVERIFY(bad.open(QIODevice::WriteOnly));
                bad.write("not a picture");
            } else {
                QVERIFY(picture.save(path));
            }
            entries << QStringLiteral("{ name: \"p%1.png\", file: \"%2\" }").arg(i).arg(path);
        }
        test::QmlHarness harness;
        QQuickWindow *window = harness.load(QByteArray(R"(
            import QtQuick
            import Zelvo.Player
            Window {
                width: 480; height: 320
                PictureViewer { anchors.fill: parent; initial: 3; images: [)") + entries.join(QLatin1Char(',')).toUtf8()
                                            + R"(] }
            })");
        QVERIFY(window);
        // The initial index counts from 0 and the label from 1, so 3 reads as 4 / 5.
        QTRY_COMPARE(textOf(harness, QStringLiteral("imageIndex")), QStringLiteral("4 / 5"));
        QQuickItem *pages = harness.item(QStringLiteral("imagePages"));
        // Keys go to the item with the focus, so the first press waits until the pages or the
        // viewer hold it.
        QTRY_VERIFY(pages->hasActiveFocus() || harness.item(QStringLiteral("pictureViewer"))->hasActiveFocus());
        QTest::keyPress(window, Qt::Key_Right);
        QTRY_COMPARE(textOf(harness, QStringLiteral("imageIndex")), QStringLiteral("5 / 5"));
        // Looked up anew on each try, since the broken view may not exist until its page has
        // loaded.
        QTRY_VERIFY(harness.item(QStringLiteral("pictureBroken4")) && harness.item(QStringLiteral("pictureBroken4"))->isVisible());
        QTest::keyRelease(window, Qt::Key_Right);
        QTest::keyPress(window, Qt::Key_Left);
        for (int i = 0; i < 5; ++i) {
            // The last argument marks the event as an auto-repeat, as from a held key.
            QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier, QString(), true);
            QCoreApplication::sendEvent(window, &repeat);
        }
        QTest::keyRelease(window, Qt::Key_Left);
        // The wait gives wrongly accepted repeats time to show: five of them would go on from 4 /
        // 5 to the first picture. The plain compare afterwards matters, as a retrying one could
        // pass on a passing 4 / 5.
        QTest::qWait(400);
        QCOMPARE(textOf(harness, QStringLiteral("imageIndex")), QStringLiteral("4 / 5"));
    }
};

ZELVO_TEST_MAIN(PlayerViewsTest)

#include "tst_playerviews.moc"
} // namespace tst_playerviews
