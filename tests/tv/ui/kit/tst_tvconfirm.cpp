// The yes/no dialog under Xvfb with real keys and taps: only yes answers
// true, no has the first focus, and its layout follows the title and the
// labels' length.
#include "support/testmain.h"
#include "ui/viewtestkit.h"
#include "tv/ui/kit/dialogs/tvconfirm.h"

#include <QCoroTask>
#include <QGuiApplication>

namespace tst_tvconfirm {

using namespace zelvo;

namespace {

const QByteArray kWindow = R"(
import QtQuick
import Zelvo.Tv.Kit
Window {
    id: root
    width: 1280; height: 720; visible: true
    property var answers: []
    function ask(options) {
        TvConfirm.show(anchor, "Delete it?", "Cancel", "Delete", options,
                       yes => { root.answers = root.answers.concat([yes]); });
    }
    TvRoute {
        anchors.fill: parent
        focus: true
        TvButton { id: anchor; objectName: "anchor"; text: "Open"; autofocus: true }
    }
}
)";

void press(QQuickWindow *window, Qt::Key key)
{
    QTest::keyPress(window, key);
    QTest::keyRelease(window, key);
}

} // namespace

class TvConfirmTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::QmlHarness> _harness;
    QQuickWindow *_window = nullptr;

    QCoro::Task<void> ask(std::optional<bool> *answer, QString no, QString yes, TvConfirmOptions options)
    {
        *answer = co_await showTvConfirm(_harness->item(QStringLiteral("anchor")), QStringLiteral("Delete it?"),
                                         no, yes, options);
    }

    // Opens the dialog and waits until no has the focus.
    bool open(std::optional<bool> *answer, std::optional<QCoro::Task<void>> *task, const QString &no = QStringLiteral("Cancel"),
              const QString &yes = QStringLiteral("Delete"), TvConfirmOptions options = {})
    {
        task->emplace(ask(answer, no, yes, options));
        return QTest::qWaitFor([this] {
            QQuickItem *no = _harness->item(QStringLiteral("tvConfirmNo"));
            return no && no->hasActiveFocus() && no->isVisible();
        });
    }

private Q_SLOTS:
    void init()
    {
        _harness = std::make_unique<test::QmlHarness>();
        _window = _harness->load(kWindow);
        QVERIFY(_window);
    }
    void cleanup() { _harness.reset(); }

    // OK at once is no; Back and a tap outside are no; yes is yes.
    void answers()
    {
        std::optional<bool> answer;
        std::optional<QCoro::Task<void>> task;
        QVERIFY(open(&answer, &task));
        press(_window, Qt::Key_Return);
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(*answer, false);

        answer.reset();
        QVERIFY(open(&answer, &task));
        press(_window, Qt::Key_Escape);
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(*answer, false);

        answer.reset();
        QVERIFY(open(&answer, &task));
        QTest::qWait(300); // the opening transition
        QTest::mouseClick(_window, Qt::LeftButton, {}, QPoint(10, 10));
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(*answer, false);

        answer.reset();
        QVERIFY(open(&answer, &task));
        press(_window, Qt::Key_Right);
        QTRY_VERIFY(_harness->item(QStringLiteral("tvConfirmYes"))->hasActiveFocus());
        press(_window, Qt::Key_Return);
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(*answer, true);
    }

    // The QML form answers a boolean too, and takes the options.
    void qmlForm()
    {
        const auto noFocused = [this] {
            QQuickItem *no = _harness->item(QStringLiteral("tvConfirmNo"));
            return no && no->hasActiveFocus() && no->isVisible();
        };
        QMetaObject::invokeMethod(_window, "ask", Q_ARG(QVariant, QVariantMap()));
        QTRY_VERIFY(noFocused());
        press(_window, Qt::Key_Escape);
        QTRY_COMPARE(_window->property("answers").toList().size(), 1);
        QCOMPARE(_window->property("answers").toList().at(0), QVariant(false));

        const QVariantMap options{{QStringLiteral("title"), QStringLiteral("Sure?")},
                                  {QStringLiteral("yesIcon"), QStringLiteral("open_in_new")}};
        QMetaObject::invokeMethod(_window, "ask", Q_ARG(QVariant, options));
        QTRY_VERIFY(noFocused());
        QCOMPARE(_harness->item(QStringLiteral("tvConfirmTitle"))->property("text").toString(), QStringLiteral("Sure?"));
        QCOMPARE(_harness->item(QStringLiteral("tvConfirmYes"))->property("icon").toString(),
                 QStringLiteral("open_in_new"));
        press(_window, Qt::Key_Right);
        QTRY_VERIFY(_harness->item(QStringLiteral("tvConfirmYes"))->hasActiveFocus());
        press(_window, Qt::Key_Return);
        QTRY_COMPARE(_window->property("answers").toList().size(), 2);
        QCOMPARE(_window->property("answers").toList().at(1), QVariant(true));
    }

    void layout()
    {
        std::optional<bool> answer;
        std::optional<QCoro::Task<void>> task;
        // No title: the message in the body style alone; a bin by default.
        QVERIFY(open(&answer, &task));
        QQuickItem *message = _harness->item(QStringLiteral("tvConfirmMessage"));
        QCOMPARE(message->property("tvStyle").toString(), QStringLiteral("body"));
        QVERIFY(!_harness->item(QStringLiteral("tvConfirmTitle"))->isVisible());
        QCOMPARE(_harness->item(QStringLiteral("tvConfirmYes"))->property("icon").toString(),
                 QStringLiteral("delete_outline"));
        QCOMPARE(_harness->item(QStringLiteral("tvConfirmNo"))->property("icon").toString(), QStringLiteral("close"));
        QVERIFY(!_harness->item(QStringLiteral("tvConfirmNo"))->property("primary").toBool());
        QVERIFY(!_harness->item(QStringLiteral("tvConfirmYes"))->property("primary").toBool());
        // Both on one line at the end edge.
        QQuickItem *buttons = _harness->item(QStringLiteral("tvConfirmButtons"));
        QQuickItem *no = _harness->item(QStringLiteral("tvConfirmNo"));
        QQuickItem *yes = _harness->item(QStringLiteral("tvConfirmYes"));
        QCOMPARE(no->y(), yes->y());
        QCOMPARE(yes->x() + yes->width(), buttons->width());
        QVERIFY(no->x() + no->width() < yes->x());
        press(_window, Qt::Key_Escape);
        QTRY_VERIFY(answer.has_value());

        // A title: title, then the message muted; a given icon.
        answer.reset();
        QVERIFY(open(&answer, &task, QStringLiteral("Cancel"), QStringLiteral("Exit"),
                     {QStringLiteral("Leave?"), QStringLiteral("open_in_new")}));
        QCOMPARE(_harness->item(QStringLiteral("tvConfirmMessage"))->property("tvStyle").toString(),
                 QStringLiteral("muted"));
        QQuickItem *title = _harness->item(QStringLiteral("tvConfirmTitle"));
        QVERIFY(title->isVisible());
        QCOMPARE(title->property("text").toString(), QStringLiteral("Leave?"));
        QCOMPARE(title->property("tvStyle").toString(), QStringLiteral("titleSm"));
        QCOMPARE(_harness->item(QStringLiteral("tvConfirmYes"))->property("icon").toString(),
                 QStringLiteral("open_in_new"));
        press(_window, Qt::Key_Escape);
        QTRY_VERIFY(answer.has_value());

        // Long labels: yes alone on the next line, still at the end edge.
        answer.reset();
        const QString longNo = QStringLiteral("Keep everything exactly as it is for now");
        const QString longYes = QStringLiteral("Remove it from every list on this television");
        QVERIFY(open(&answer, &task, longNo, longYes));
        buttons = _harness->item(QStringLiteral("tvConfirmButtons"));
        no = _harness->item(QStringLiteral("tvConfirmNo"));
        yes = _harness->item(QStringLiteral("tvConfirmYes"));
        QVERIFY(yes->y() >= no->y() + no->height());
        QCOMPARE(yes->x() + yes->width(), buttons->width());
        QCOMPARE(no->x() + no->width(), buttons->width());
        press(_window, Qt::Key_Escape);
        QTRY_VERIFY(answer.has_value());
    }
};

ZELVO_TEST_FUNCTION(tst_tvconfirm)(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    prepareProcess(app);
    TvConfirmTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tvconfirm.moc"
} // namespace tst_tvconfirm
