// What opens over the browse sections, in the real root view under Xvfb
// with real clicks and keys and an account on the loopback provider:
// Escape closes the menu or dialog on top before it goes back, and every
// icon the sections, their menus and the item sheet show draws.
#include "support/testmain.h"
#include "ui/shell/shelltestkit.h"
#include "app/startup.h"
#include "data/settings/settingsstore.h"
#include "features/adult/adultlock.h"
#include "state/appstate.h"
#include "support/fakeprovider.h"
#include "support/testenv.h"
#include "ui/shell/shellnav.h"
#include "ui/viewtestkit.h"

#include <QCoroTask>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

// Its own namespace: the files of a test folder compile together.
namespace tst_browsepopups {

using namespace zelvo;

namespace {

const QString kPin = QStringLiteral("1234");

} // namespace

class BrowsePopupsTest : public test::ShellViewTest {
    Q_OBJECT

    std::unique_ptr<test::FakeProvider> _provider;

    // The root view with the provider's account open and its list read;
    // with adult, its adult category shown behind a PIN.
    void start(bool adult = false)
    {
        QCoro::waitFor(StartUp::_services());
        if (!openRootView(QStringLiteral("shellRail")))
            return;
        AppState &state = AppState::instance();
        if (adult) {
            state.settings().setShowAdult(true);
            QCoro::waitFor(AdultLock::instance().setPin(kPin));
        }
        const Profile profile(QStringLiteral("a"), QStringLiteral("Account a"), _provider->baseUrl(),
                              QStringLiteral("demo"), QStringLiteral("demo-pass"));
        QCoro::waitFor(state.profiles().upsert(profile));
        QCoro::waitFor(state.openProfile(profile));
        QTRY_COMPARE_WITH_TIMEOUT(state.catalogStatus(), CatalogStatus::ready, 15000);
    }

    // The first shown item of the name (every section stays built, each
    // with its own toolbar and rows).
    QQuickItem *shown(const QString &name) const { return shownIn(_window->contentItem(), name); }
    static QQuickItem *shownIn(QQuickItem *from, const QString &name)
    {
        if (!from || !from->isVisible())
            return nullptr;
        if (from->objectName() == name)
            return from;
        const auto children = from->childItems();
        for (QQuickItem *child : children) {
            if (QQuickItem *found = shownIn(child, name))
                return found;
        }
        return nullptr;
    }

    void click(const QString &name, Qt::MouseButton button = Qt::LeftButton)
    {
        QTRY_VERIFY2(shown(name), qPrintable(name));
        QQuickItem *target = shown(name);
        // The place from a frame drawn after the last layout.
        QVERIFY(test::waitFrameSwapped(_window));
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(_window, button, {}, centre.toPoint());
    }

    void escape() { QTest::keyClick(_window, Qt::Key_Escape); }
    int tab() const { return ShellNav::instance().tab(); }

    void openTab(int index, const QString &screen)
    {
        click(QStringLiteral("shellRailItem%1").arg(index));
        QTRY_VERIFY(shown(screen));
        QTRY_COMPARE(tab(), index);
    }

private Q_SLOTS:
    void initTestCase() { requireDisplay(); }

    void init()
    {
        beginCase();
        _provider = std::make_unique<test::FakeProvider>(test::fixturesDir() + QStringLiteral("/provider"));
        QVERIFY(_provider->listen());
    }

    void cleanup()
    {
        endCase();
        _provider.reset();
    }

    void escapeClosesAnOpenMenuFirst_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("menu");
        QTest::newRow("sort") << QStringLiteral("browseSort") << QStringLiteral("sortMenu");
        QTest::newRow("watched filter") << QStringLiteral("browseWatchFilter") << QStringLiteral("watchFilterMenu");
    }

    // The menu closes and the section stays; the next Escape goes back
    // (Movies declines, so Home), with no menu left over the page.
    void escapeClosesAnOpenMenuFirst()
    {
        QFETCH(QString, button);
        QFETCH(QString, menu);
        start();
        if (QTest::currentTestFailed())
            return;
        openTab(2, QStringLiteral("browseScreen:movie"));
        click(button);
        QVERIFY(shown(button));
        QObject *opened = shown(button)->findChild<QObject *>(menu);
        QVERIFY(opened);
        QTRY_VERIFY(opened->property("opened").toBool());
        QCOMPARE(test::undrawnCharacters(_window->contentItem()).join(QLatin1Char('\n')), QString());

        escape();
        QTRY_VERIFY(!opened->property("visible").toBool());
        QTest::qWait(50);
        QCOMPARE(tab(), 2);
        escape();
        QTRY_COMPARE(tab(), 0);
        QVERIFY(!opened->property("visible").toBool());
    }

    // The PIN asked for the adult category: Escape first leaves its field,
    // then cancels the dialog and the category stays closed; the section
    // stays until the next Escape.
    void escapeCancelsThePinDialog()
    {
        start(true);
        if (QTest::currentTestFailed())
            return;
        openTab(1, QStringLiteral("browseScreen:live"));
        click(QStringLiteral("browseRow:3"));
        QTRY_VERIFY(shown(QStringLiteral("adultPinField")));
        QQuickItem *field = shown(QStringLiteral("adultPinField"));
        QTRY_VERIFY(field->hasActiveFocus());

        escape();
        QTRY_VERIFY(!field->hasActiveFocus());
        QVERIFY(shown(QStringLiteral("adultPinField")));
        escape();
        QTRY_VERIFY(!shown(QStringLiteral("adultPinField")));
        QTest::qWait(50);
        QCOMPARE(tab(), 1);
        QVERIFY(!AdultLock::instance().unlocked());
        QVERIFY(shown(QStringLiteral("browseScreen:live")));
        escape();
        QTRY_COMPARE(tab(), 0);
    }

    // The icons of a section, of a movie's action sheet (its watch history
    // tile among them) and of My List's tiles (the Following bell).
    void everyIconDraws()
    {
        start();
        if (QTest::currentTestFailed())
            return;
        openTab(2, QStringLiteral("browseScreen:movie"));
        QTRY_VERIFY(shown(QStringLiteral("browseTile:movie:1001")));
        QCOMPARE(test::undrawnCharacters(_window->contentItem()).join(QLatin1Char('\n')), QString());

        click(QStringLiteral("browseTile:movie:1001"), Qt::RightButton);
        QTRY_VERIFY(shown(QStringLiteral("itemAction:forget")));
        QCOMPARE(test::undrawnCharacters(_window->contentItem()).join(QLatin1Char('\n')), QString());
        escape();
        QTRY_VERIFY(!shown(QStringLiteral("itemAction:forget")));
        QCOMPARE(tab(), 2);

        openTab(4, QStringLiteral("myListScreen"));
        QTRY_VERIFY(shown(QStringLiteral("myListFollowing")));
        QCOMPARE(test::undrawnCharacters(_window->contentItem()).join(QLatin1Char('\n')), QString());
    }
};

ZELVO_TEST_FUNCTION(tst_browsepopups)(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    prepareProcess(app);
    BrowsePopupsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_browsepopups.moc"
} // namespace tst_browsepopups
