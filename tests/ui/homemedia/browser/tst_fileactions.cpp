// The file-action runner in a real window under Xvfb: its dialog opened and
// closed by its own handle, whatever was opened above it.
#include "app/entry.h"
#include "features/mediasources/fileactiontext.h"
#include "features/mediasources/mediasourceexception.h"
#include "support/testenv.h"
#include "support/testmain.h"
#include "ui/homemedia/browser/fileactions.h"
#include "ui/viewtestkit.h"

#include <QCoroTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

namespace tst_fileactions {

using namespace zelvo;

namespace {

// The timer is started before it is awaited, because QCoro treats an inactive timer as already
// finished. It lives in the coroutine's frame, so it survives the suspension, and the event loop
// has to run for it to fire.
QCoro::Task<> later(int ms)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
}

// Null means no dialog exists, so the cases use this both to find it and to prove it gone. Looking
// it up afresh each time avoids holding a pointer to a destroyed dialog.
QObject *dialogIn(QQuickWindow *window)
{
    return window->contentItem()->findChild<QObject *>(QStringLiteral("fileActionDialog"));
}

// Turns a task into a plain call: a small wrapper coroutine stores the answer in a local while the
// event loop is spun until that local is filled.
template <typename T>
FileActionResult<T> waitResult(QCoro::Task<FileActionResult<T>> task)
{
    std::optional<FileActionResult<T>> out;
    // Captures nothing on purpose: the task and the target pointer are parameters, which are
    // copied into the coroutine's frame and do not depend on the closure.
    auto wrapper = [](QCoro::Task<FileActionResult<T>> t, std::optional<FileActionResult<T>> *into) -> QCoro::Task<> {
        *into = co_await std::move(t);
    };
    auto running = wrapper(std::move(task), &out);
    // After five seconds the warning fails the case through failOnWarning in init(). The default
    // result returned below could otherwise pass for a real answer.
    if (!QTest::qWaitFor([&] { return out.has_value(); }, 5000))
        qWarning("the action did not answer");
    return out.value_or(FileActionResult<T>{});
}

} // namespace

class FileActionsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::QmlHarness> _harness;

private Q_SLOTS:
    void initTestCase() { QVERIFY2(test::missingDisplay().isEmpty(), qPrintable(test::missingDisplay())); }

    void init()
    {
        // Qt Test drops this setting after each test function, so it has to be set again for every
        // case.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        _harness = std::make_unique<test::QmlHarness>();
        // The anchor fills the window and gives the runner an item from which the window can be
        // reached.
        QVERIFY(_harness->load("import QtQuick\nWindow { width: 500; height: 400\n"
                               "  Item { objectName: \"anchor\"; anchors.fill: parent } }\n"));
    }

    void cleanup() { _harness.reset(); }

    void failingAtOnceOpensAndClosesTheDialog()
    {
        QQuickItem *anchor = _harness->item(QStringLiteral("anchor"));
        bool shown = false;
        // The closure is kept in a named variable because a coroutine lambda reads its captures
        // from the closure object, which must outlive the running task.
        std::function<QCoro::Task<std::optional<int>>()> task = [&shown, anchor]() -> QCoro::Task<std::optional<int>> {
            QObject *dialog = dialogIn(anchor->window());
            shown = dialog && dialog->property("visible").toBool()
                    && dialog->property("label").toString() == QStringLiteral("Deleting…");
            throw FileActionException(FileActionFailure::locked);
            // Never reached, but it makes the lambda a coroutine, so the exception travels inside
            // the task instead of leaving the call itself.
            co_return 1;
        };
        const auto [result, error] = waitResult(runFileAction<int>(anchor, QStringLiteral("Deleting…"), task));
        QVERIFY(shown);
        QVERIFY(!result);
        QVERIFY(error);
        QCOMPARE(fileActionErrorText(error, false), QStringLiteral("The file is in use right now. Try again later."));
        // Polled, since closing and destroying the dialog may need further turns of the event loop
        // after the answer.
        QTRY_VERIFY(!dialogIn(_harness->window()));
    }

    void answersTheResultAndRefusesEscape()
    {
        QQuickItem *anchor = _harness->item(QStringLiteral("anchor"));
        std::function<QCoro::Task<std::optional<QString>>()> task = []() -> QCoro::Task<std::optional<QString>> {
            // Long enough for the key press and the click below to arrive while the work is still
            // running.
            co_await later(300);
            co_return QStringLiteral("moved");
        };
        auto running = runFileAction<QString>(anchor, QStringLiteral("Moving…"), task);
        QTRY_VERIFY(dialogIn(_harness->window()));
        QTest::keyClick(_harness->window(), Qt::Key_Escape);
        // A press near the window's corner, where a popup that closes on outside clicks would
        // react.
        QTest::mouseClick(_harness->window(), Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(dialogIn(_harness->window())->property("visible").toBool());
        const auto [result, error] = waitResult(std::move(running));
        QCOMPARE(result, std::optional<QString>(QStringLiteral("moved")));
        QVERIFY(!error);
        QTRY_VERIFY(!dialogIn(_harness->window()));
    }

    void noneAnswersNeither()
    {
        std::function<QCoro::Task<std::optional<int>>()> task = []() -> QCoro::Task<std::optional<int>> {
            co_return std::nullopt;
        };
        // No anchor at all: the work still runs.
        const auto [result, error] = waitResult(runFileAction<int>(nullptr, QStringLiteral("Marking…"), task));
        // The third outcome beside a value and an exception: an empty optional gives neither
        // result nor error.
        QVERIFY(!result);
        QVERIFY(!error);
    }

    // Popping "the top route" would close whatever was opened meanwhile.
    void aPopupOpenedAboveTheDialogStays()
    {
        QQuickItem *anchor = _harness->item(QStringLiteral("anchor"));
        QQmlComponent component(&_harness->engine());
        // NoAutoClose leaves the popup open until something closes it explicitly, so its
        // disappearance could only come from the runner.
        component.setData("import QtQuick\nimport QtQuick.Controls\nPopup { objectName: \"above\"; width: 50; "
                          "height: 50; closePolicy: Popup.NoAutoClose }\n",
                          QUrl(QStringLiteral("qrc:/zelvo-tests/Above.qml")));
        std::unique_ptr<QObject> above;
        std::function<QCoro::Task<std::optional<int>>()> task = [&]() -> QCoro::Task<std::optional<int>> {
            // Created inside the task, when the dialog is already open, so the popup lies above
            // it. The parent is an initial property because the popup needs a window before open()
            // is called.
            above.reset(component.createWithInitialProperties(
                {{QStringLiteral("parent"), QVariant::fromValue(anchor->window()->contentItem())}}));
            QMetaObject::invokeMethod(above.get(), "open");
            co_await later(100);
            co_return 7;
        };
        const auto [result, error] = waitResult(runFileAction<int>(anchor, QStringLiteral("Moving…"), task));
        QCOMPARE(result, std::optional<int>(7));
        // The dialog has to be gone first; only then does the popup still being visible prove that
        // the right one was closed.
        QTRY_VERIFY(!dialogIn(_harness->window()));
        QVERIFY(above);
        QVERIFY(above->property("visible").toBool());
    }
};

// The application object comes before the test object, so it exists for every window the cases
// make and is destroyed last. The return value is the number of failed cases.
ZELVO_TEST_FUNCTION(tst_fileactions)(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    prepareProcess(app);
    FileActionsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fileactions.moc"
} // namespace tst_fileactions
