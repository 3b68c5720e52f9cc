// Home's search keeps pace with typing on a large account: "amber night"
// typed a key at a time into the real root view under Xvfb, on 200,000
// movies in 2,000 categories and 30,000 channels from the loopback
// provider. Each key's result (the Movies row's count) is on screen within
// 50 ms of the key, beyond the field's own pause, and a 5 ms timer on the
// main loop never runs more than 16 ms late meanwhile (the best of three
// typings of the word). Those figures are for
// a machine that draws this window in 20 ms and keeps the timer within 8 ms
// with nothing typed; a busier one (measured first, in the same run) is
// allowed what it costs beyond that, so that the test judges the search,
// not the machine.
#include "support/hometyping.h"
#include "support/testmain.h"
#include "ui/kit/kitaccount.h"
#include "ui/shell/shelltestkit.h"

#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

// Its own namespace: the files of a test folder compile together.
namespace tst_hometyping {

using namespace zelvo;

class HomeTypingTest : public test::ShellViewTest {
    Q_OBJECT

    QTemporaryDir _lists;
    std::unique_ptr<test::KitAccount> _account;

private Q_SLOTS:
    void initTestCase()
    {
        requireDisplay();
        const QString missing = test::missingSessionBus();
        if (!missing.isEmpty())
            QFAIL(qPrintable(missing));
        QVERIFY(test::writeTypingProvider(test::fixturesDir() + QStringLiteral("/provider"), _lists.path()));
    }

    void init() { beginCase(); }

    void cleanup()
    {
        endCase();
        _account.reset();
    }

    void wordTypedOnLargeCatalogue()
    {
        _account = std::make_unique<test::KitAccount>(_lists.path());
        QVERIFY(_account->start());
        QCOMPARE(_account->open().kind, RefreshOutcomeKind::ok);
        const CatalogPtr catalog = _account->state().catalog();
        QVERIFY(catalog);
        QCOMPARE(int(catalog->movies.size()), test::TypingCatalogue::movies);

        QVERIFY(openRootView(QStringLiteral("homeSearchField")));
        _window->resize(1280, 800);
        QQuickItem *field = item(QStringLiteral("homeSearchField"));
        QTRY_VERIFY(field->isVisible());
        test::spinFor(300);
        field->forceActiveFocus();
        test::spinFor(100);

        const test::StillFrames still = test::stillFrames(_window, 11);
        const double keyLimit = 50 + std::max(0.0, still.worstMs - 20);
        const double lateLimit = 16 + std::max(0.0, still.lateMs - 8);
        // Typed three times, the field emptied between: a key's figure is its
        // best, the probe's its best worst, so that one moment the machine
        // gave elsewhere does not decide (a search that holds the loop or
        // the frame does so every time).
        QList<double> best(11, 1e9);
        double late = 1e9;
        QString figures;
        for (int round = 0; round < 3; ++round) {
            if (round > 0) {
                QTest::keySequence(_window, QKeySequence::SelectAll);
                QTest::keyClick(_window, Qt::Key_Backspace);
                test::spinFor(500);
            }
            const test::TypedWord typed =
                test::typeIntoHomeSearch(_window, field, QStringLiteral("amber night"), catalog);
            QVERIFY2(typed.failure.isEmpty(), qPrintable(typed.failure));
            // every key but the space (the same search text) waited for its frame
            QCOMPARE(typed.keys.size(), 11);
            QVERIFY(!typed.keys.last().same);
            for (qsizetype k = 0; k < typed.keys.size(); ++k)
                best[k] = std::min(best[k], typed.keys.at(k).ms);
            late = std::min(late, typed.lateMs);
            for (const test::TypedWord::Key &key : typed.keys)
                figures += QStringLiteral("%1 ").arg(key.ms, 0, 'f', 1);
            figures += QStringLiteral("ms, probe %1 ms late; ").arg(typed.lateMs, 0, 'f', 1);
        }
        figures += QStringLiteral("with nothing typed a frame took %1 ms, the probe %2 ms late")
                       .arg(still.worstMs, 0, 'f', 1)
                       .arg(still.lateMs, 0, 'f', 1);
        qInfo().noquote() << figures;
        QVERIFY2(*std::max_element(best.cbegin(), best.cend()) <= keyLimit, qPrintable(figures));
        QVERIFY2(late <= lateLimit, qPrintable(figures));
    }
};

ZELVO_TEST_MAIN(HomeTypingTest)

#include "tst_hometyping.moc"
} // namespace tst_hometyping
