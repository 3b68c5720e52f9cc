// The settings page's subtitle rows in the real root view under Xvfb open
// the player's own sheets through the entry's bridge: the encoding picker
// stores the chosen encoding, the style row opens the style sheet.
#include "settingstestkit.h"
#include "support/testmain.h"
#include "ui/player/sheets/playersheetbridge.h"

// Its own namespace: the files of a test folder compile together.
namespace tst_settingssubtitlesheets {

using namespace zelvo;

class SettingsSubtitleSheetsTest : public test::SettingsViewTest {
    Q_OBJECT

    // The sheet has slid in once the item lies inside the window.
    QQuickItem *settled(const QString &name)
    {
        QQuickItem *found = nullptr;
        const bool in = QTest::qWaitFor([&] {
            found = shownItem(name);
            return found && found->width() > 0 &&
                   found->mapToScene(QPointF(0, found->height())).y() <= _window->height();
        }, 10000);
        if (in)
            QTest::qWait(400);
        return in ? found : nullptr;
    }

private Q_SLOTS:
    void initTestCase() { requireDisplay(); }
    void init() { beginSettingsCase(); }
    void cleanup() { endSettingsCase(); }

    void rowsOpenThePlayerSheets()
    {
        if (!startSettings())
            QFAIL("the settings page did not come up");
        installPlayerSheetBridge();
        click(QStringLiteral("settingsEncoding"));
        QVERIFY(settled(QStringLiteral("subtitleEncodingSheet")));
        QQuickItem *choice = settled(QStringLiteral("encoding:utf-8"));
        QVERIFY(choice);
        click(choice);
        QTRY_COMPARE(settings().subtitleEncoding(), QStringLiteral("utf-8"));
        QTRY_VERIFY(!shownItem(QStringLiteral("subtitleEncodingSheet")));

        click(QStringLiteral("settingsSubtitleStyle"));
        QVERIFY(settled(QStringLiteral("subtitleStyleSheet")));
    }
};

ZELVO_TEST_MAIN(SettingsSubtitleSheetsTest)

#include "tst_settingssubtitlesheets.moc"
} // namespace tst_settingssubtitlesheets
