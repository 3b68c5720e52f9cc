// The desktop used with the keyboard alone, in the real root view under
// Xvfb with an account on the loopback provider: Home's search field takes
// the focus on open and the typing; Tab, the arrow keys and Enter walk the
// rail, the bottom bar, Home's rows and a section's sidebar and grid and
// open what they reach; every stop that Tab reaches draws its focus.
#include "support/testmain.h"
#include "ui/kit/kitaccount.h"
#include "ui/shell/shelltestkit.h"
#include "ui/shell/shellnav.h"
#include "ui/browse/searchautofocus.h"
#include "state/appstate.h"

#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_keyboard {

using namespace zelvo;

class KeyboardTest : public test::ShellViewTest {
    Q_OBJECT

    std::unique_ptr<test::KitAccount> _account;

    QQuickItem *focused() const
    {
        QQuickItem *focus = _window->activeFocusItem();
        return focus == _window->contentItem() ? nullptr : focus;
    }

    // The name of the item or of the nearest named one around it.
    static QString nameAround(QQuickItem *item)
    {
        for (QQuickItem *it = item; it; it = it->parentItem()) {
            if (!it->objectName().isEmpty())
                return it->objectName();
        }
        return {};
    }

    QString focusedIn() const { return nameAround(focused()); }

    // The first item up from the focus whose name starts with prefix.
    QString focusedUnder(const QString &prefix) const
    {
        for (QQuickItem *it = focused(); it; it = it->parentItem()) {
            if (it->objectName().startsWith(prefix))
                return it->objectName();
        }
        return {};
    }

    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(_window, key, modifiers);
    }

    // Tab until the focus lies under an item named with prefix; false after
    // a bounded number of stops.
    bool tabTo(const QString &prefix)
    {
        for (int i = 0; i < 80; ++i) {
            key(Qt::Key_Tab);
            if (!focusedUnder(prefix).isEmpty())
                return true;
        }
        return false;
    }

    QImage region(const QRect &rect) const { return _window->grabWindow().copy(rect); }

    QRect placeOf(QQuickItem *item) const
    {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect()
            & QRect(QPoint(0, 0), _window->size());
    }

    void openAccount()
    {
        QCOMPARE(_account->open().kind, RefreshOutcomeKind::ok);
        QVERIFY(openRootView(QStringLiteral("shellRail")));
        QTRY_VERIFY(item(QStringLiteral("homeRow:homeChannels")));
        // Keys only: the pointer rests where it hovers nothing.
        QTest::mouseMove(_window, QPoint(_window->width() - 2, _window->height() - 2));
    }

private Q_SLOTS:
    void initTestCase()
    {
        requireDisplay();
        const QString missing = test::missingSessionBus();
        if (!missing.isEmpty())
            QFAIL(qPrintable(missing));
    }

    void init()
    {
        beginCase();
        SearchAutofocus::resetForTest();
        _account = std::make_unique<test::KitAccount>();
        QVERIFY(_account->start());
    }

    void cleanup()
    {
        endCase();
        _account.reset();
    }

    // "Focus Search on Open" is on by default: typing goes to Home's field.
    void homeSearchTakesTheTyping()
    {
        openAccount();
        QQuickItem *field = item(QStringLiteral("homeSearchField"));
        QTRY_VERIFY(field->hasActiveFocus());
        for (const char c : QByteArray("bbc"))
            QTest::keyClick(_window, c);
        QCOMPARE(field->property("text").toString(), QStringLiteral("bbc"));
        QTRY_VERIFY(item(QStringLiteral("homeRow:homeSearch.live")));
    }

    // The same when the catalogue arrives after the window is shown.
    void homeSearchTakesTheTypingLater()
    {
        QVERIFY(openRootView(QStringLiteral("shellRail")));
        QTRY_VERIFY(item(QStringLiteral("homeWelcome")));
        QCOMPARE(_account->open().kind, RefreshOutcomeKind::ok);
        QTRY_VERIFY(item(QStringLiteral("homeRow:homeChannels")));
        QQuickItem *field = item(QStringLiteral("homeSearchField"));
        QTRY_VERIFY(field->hasActiveFocus());
        for (const char c : QByteArray("bbc"))
            QTest::keyClick(_window, c);
        QCOMPARE(field->property("text").toString(), QStringLiteral("bbc"));
    }

    // The rail: Tab reaches it, the arrows walk it, Enter picks like Space.
    void railByKeys()
    {
        openAccount();
        QVERIFY(tabTo(QStringLiteral("shellRailItem")));
        QCOMPARE(focusedIn(), QStringLiteral("shellRailItem0"));
        QVERIFY(focused()->property("visualFocus").toBool());
        key(Qt::Key_Down);
        QCOMPARE(focusedIn(), QStringLiteral("shellRailItem1"));
        key(Qt::Key_Down);
        QCOMPARE(focusedIn(), QStringLiteral("shellRailItem2"));
        key(Qt::Key_Return);
        QTRY_COMPARE(ShellNav::instance().tab(), 2);
        // The picked destination keeps the focus.
        QCOMPARE(focusedIn(), QStringLiteral("shellRailItem2"));
        key(Qt::Key_Up);
        key(Qt::Key_Enter, Qt::KeypadModifier);
        QTRY_COMPARE(ShellNav::instance().tab(), 1);
        key(Qt::Key_Up);
        key(Qt::Key_Space);
        QTRY_COMPARE(ShellNav::instance().tab(), 0);
    }

    // The bottom bar of a narrow window the same way, across.
    void barByKeys()
    {
        openAccount();
        _window->resize(500, _window->height());
        QTRY_VERIFY(item(QStringLiteral("shellBar")));
        QVERIFY(tabTo(QStringLiteral("shellBarItem")));
        QCOMPARE(focusedIn(), QStringLiteral("shellBarItem0"));
        key(Qt::Key_Right);
        QCOMPARE(focusedIn(), QStringLiteral("shellBarItem1"));
        key(Qt::Key_Return);
        QTRY_COMPARE(ShellNav::instance().tab(), 1);
        QCOMPARE(focusedIn(), QStringLiteral("shellBarItem1"));
        QVERIFY(focused()->property("visualFocus").toBool());
    }

    // A section's sidebar and grid: Right goes from a category into the
    // grid, the arrows walk the tiles, Left goes back; Enter opens a title.
    void gridByKeys()
    {
        openAccount();
        ShellNav::instance().setTab(2);
        QTRY_VERIFY(item(QStringLiteral("browseTile:movie:1001")));
        QVERIFY(tabTo(QStringLiteral("browseRow:")));
        const QString row = focusedUnder(QStringLiteral("browseRow:"));
        key(Qt::Key_Right);
        const QString first = focusedUnder(QStringLiteral("browseTile:"));
        QVERIFY2(!first.isEmpty(), qPrintable(focusedIn()));
        QQuickItem *ring = test::findItem(item(first), QStringLiteral("cardFocusRing"));
        QVERIFY(ring && ring->isVisible());
        key(Qt::Key_Right);
        const QString second = focusedUnder(QStringLiteral("browseTile:"));
        QVERIFY2(!second.isEmpty() && second != first, qPrintable(second));
        key(Qt::Key_Left);
        QCOMPARE(focusedUnder(QStringLiteral("browseTile:")), first);
        key(Qt::Key_Left);
        QCOMPARE(focusedUnder(QStringLiteral("browseRow:")), row);
        key(Qt::Key_Right);
        key(Qt::Key_Return);
        QTRY_COMPARE(topPage(), QStringLiteral("movieDetailScreen"));
    }

    // Home's rows: the arrows move between cards of a row and down to the
    // next row; Enter opens the poster, Space the channel.
    void homeCardsByKeys()
    {
        openAccount();
        QVERIFY(tabTo(QStringLiteral("homeCard:")));
        QCOMPARE(focusedUnder(QStringLiteral("homeRow:")), QStringLiteral("homeRow:homeChannels"));
        const QString channel = focusedUnder(QStringLiteral("homeCard:"));
        key(Qt::Key_Right);
        QVERIFY(focusedUnder(QStringLiteral("homeCard:")) != channel);
        key(Qt::Key_Left);
        QCOMPARE(focusedUnder(QStringLiteral("homeCard:")), channel);
        // Down the rows to the top movies.
        for (int i = 0; i < 6 && focusedUnder(QStringLiteral("homeRow:")) != QLatin1String("homeRow:homeTopMovies");
             ++i)
            key(Qt::Key_Down);
        QCOMPARE(focusedUnder(QStringLiteral("homeRow:")), QStringLiteral("homeRow:homeTopMovies"));
        key(Qt::Key_Return);
        QTRY_COMPARE(topPage(), QStringLiteral("movieDetailScreen"));
    }

    // Every stop that Tab reaches draws something else while it has the focus.
    void everyStopShowsItsFocus_data()
    {
        QTest::addColumn<int>("tab");
        QTest::newRow("Home") << 0;
        QTest::newRow("Live") << 1;
        QTest::newRow("Movies") << 2;
        QTest::newRow("My List") << 4;
        QTest::newRow("Settings") << 5;
    }

    void everyStopShowsItsFocus()
    {
        QFETCH(int, tab);
        openAccount();
        ShellNav::instance().setTab(tab);
        QTRY_VERIFY(item(QStringLiteral("shellPage") + QString::number(tab))->isVisible());
        if (tab == 2)
            QTRY_VERIFY(item(QStringLiteral("browseTile:movie:1001")));
        if (tab == 1)
            QTRY_VERIFY(item(QStringLiteral("browseGrid")));
        QVERIFY(test::waitFrameSwapped(_window));
        // Starts from nothing focused.
        if (QQuickItem *focus = focused())
            focus->setFocus(false);
        QQuickItem *previous = nullptr;
        QImage focusedLook;
        QList<QQuickItem *> seen;
        for (int i = 0; i < 40; ++i) {
            key(Qt::Key_Tab);
            QQuickItem *now = focused();
            QVERIFY(now);
            if (previous) {
                const QRect place = placeOf(previous);
                if (!place.isEmpty() && focusedLook.size() == place.size())
                    QVERIFY2(region(place) != focusedLook,
                             qPrintable(QStringLiteral("no focus drawn on a ") + QString::fromLatin1(
                                 previous->metaObject()->className()) + QStringLiteral(" in ") + nameAround(previous)));
            }
            if (seen.contains(now))
                break;
            seen.append(now);
            previous = now;
            focusedLook = region(placeOf(now));
        }
        QVERIFY(seen.size() > 5);
    }
};

ZELVO_TEST_MAIN(KeyboardTest)

#include "tst_keyboard.moc"
} // namespace tst_keyboard
