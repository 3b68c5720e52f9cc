// Home's search keeps pace with typing on a large account: "amber night"
// typed a key at a time into the real root view under Xvfb, on 200,000
// movies in 2,000 categories and 30,000 channels from the loopback
// provider. Each key's result (the Movies row's count) is on screen within
// 50 ms of the key, beyond the field's own pause, and a 5 ms timer on the
// main loop never runs more than 16 ms late meanwhile.
#include "support/hometyping.h"
#include "support/testmain.h"
#include "ui/kit/kitaccount.h"
#include "ui/shell/shelltestkit.h"

#include <QTemporaryDir>
#include <QTest>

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

        const test::TypedWord typed =
            test::typeIntoHomeSearch(_window, field, QStringLiteral("amber night"), catalog);
        QVERIFY2(typed.failure.isEmpty(), qPrintable(typed.failure));
        QString figures;
        for (const test::TypedWord::Key &key : typed.keys)
            figures += QStringLiteral("\"%1\" %2 ms; ").arg(key.typed, QString::number(key.ms, 'f', 1));
        qInfo().noquote() << figures << "probe late" << typed.lateMs << "ms";
        // every key but the space (the same search text) waited for its frame
        QCOMPARE(typed.keys.size(), 11);
        QVERIFY(!typed.keys.last().same);
        QVERIFY2(typed.worstMs <= 50, qPrintable(figures));
        QVERIFY2(typed.lateMs <= 16, qPrintable(QStringLiteral("the probe ran %1 ms late").arg(typed.lateMs)));
    }
};

ZELVO_TEST_MAIN(HomeTypingTest)

#include "tst_hometyping.moc"
} // namespace tst_hometyping
