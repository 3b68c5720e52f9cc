// The television's design pixels follow the window's width, and the remote's
// keys read the same whichever row or pad sent them.
#include "support/testmain.h"
#include "ui/viewtestkit.h"
#include "tv/ui/kit/focus/tvkeys.h"

#include <QGuiApplication>

namespace tst_tvscale {

using namespace zelvo;

class TvScaleTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void factorFollowsTheWindow()
    {
        test::QmlHarness harness;
        QQuickWindow *window = harness.load(R"(
import QtQuick
import Zelvo.Tv.Kit
Window {
    width: 1920; height: 1080; visible: true
    Rectangle { objectName: "box"; width: 100 * TvScale.factor; height: 10 }
}
)");
        QVERIFY(window);
        QQuickItem *box = harness.item(QStringLiteral("box"));
        QVERIFY(box);
        for (const auto &[width, expected] : {std::pair{1920, 150.0}, {1280, 100.0}, {960, 75.0}}) {
            window->setWidth(width);
            QTRY_COMPARE(box->width(), expected);
        }
    }

    void keys()
    {
        QCOMPARE(tvDigitOf(Qt::Key_7), std::optional<int>(7));
        QCOMPARE(tvDigitOf(Qt::Key_ChannelUp), std::nullopt);
        QCOMPARE(tvPageKeyDirection(Qt::Key_PageUp), -1);
        QCOMPARE(tvPageKeyDirection(Qt::Key_ChannelUp), -1);
        QCOMPARE(tvPageKeyDirection(Qt::Key_PageDown), 1);
        QCOMPARE(tvPageKeyDirection(Qt::Key_ChannelDown), 1);
        QCOMPARE(tvPageKeyDirection(Qt::Key_Up), 0);
        QVERIFY(tvIsBackKey(Qt::Key_Backspace));
        QVERIFY(!tvIsBackKey(Qt::Key_Backspace, true));
        QVERIFY(tvIsOkKey(Qt::Key_Select) && tvIsOkKey(Qt::Key_Enter) && !tvIsOkKey(Qt::Key_Menu));
        QVERIFY(tvIsMenuKey(Qt::Key_Menu) && !tvIsMenuKey(Qt::Key_F2));
    }
};

ZELVO_TEST_FUNCTION(tst_tvscale)(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    prepareProcess(app);
    TvScaleTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tvscale.moc"
} // namespace tst_tvscale
