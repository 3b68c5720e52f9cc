// Account ids name the account's user-data file and cache folder: an id
// that is no plain name must never reach a path, whether the account is
// saved, opened or deleted.
#include "data/securestorage.h"
#include "state/appstate.h"
#include "support/settle.h"
#include "support/testenv.h"
#include "support/testmain.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>
#include <memory>

// Its own namespace: the files of a test folder compile together.
namespace tst_profileids {

using namespace zelvo;
using namespace zelvo::test;

// Each test starts from an AppState that is built but not yet initialised, over a fresh folder and
// an in-memory store. The tests call _state->init() themselves, so the state before it can be
// checked too.
class TestProfileIds : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        _dir = std::make_unique<SupportDir>();
        auto storage = std::make_unique<MemorySecureStorage>();
        // Taken before the move hands the ownership on, so that a test can still reach the stored
        // values.
        _storage = storage.get();
        SecureStorage::setInstanceForTest(std::move(storage));
        _state = std::make_unique<AppState>();
    }

    void cleanup()
    {
        // The reverse of init(): the state goes while its storage and folder still exist.
        _state.reset();
        SecureStorage::setInstanceForTest(nullptr);
        _dir.reset();
    }

    void safeIds_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("safe");
        QTest::newRow("generated") << "1712345678901" << true;
        QTest::newRow("letters, digits, _ and -") << "Ab_9-z" << true;
        // This row and the next fix the longest id at 64 characters.
        QTest::newRow("64 characters") << QString(64, QLatin1Char('a')) << true;
        QTest::newRow("65 characters") << QString(65, QLatin1Char('a')) << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("parent folder") << "../x" << false;
        QTest::newRow("dots only") << ".." << false;
        QTest::newRow("slash") << "a/b" << false;
        QTest::newRow("backslash") << "a\\b" << false;
        QTest::newRow("dot") << "a.json" << false;
        QTest::newRow("blank") << "a b" << false;
        // A regular expression ending in $ would let this through, as $ also matches before a
        // final newline.
        QTest::newRow("trailing newline") << "abc\n" << false;
        // A Unicode letter test such as QChar::isLetter() would accept this one.
        QTest::newRow("non-ASCII letter") << "ü" << false;
    }

    void safeIds()
    {
        QFETCH(QString, id);
        QFETCH(bool, safe);
        QCOMPARE(AppState::isSafeProfileId(id), safe);
    }

    void catalogDirOnlyForSafeIdsAfterInit()
    {
        QCOMPARE(_state->catalogDirOf(QStringLiteral("a")), std::nullopt);
        QVERIFY(test::succeeds(_state->init()));
        QCOMPARE(_state->catalogDirOf(QStringLiteral("a")),
                 std::optional<QString>(QDir(_dir->path()).absolutePath() + QStringLiteral("/catalog/a")));
        // After init() a safe id has a folder, so the empty result here comes from the id alone.
        QCOMPARE(_state->catalogDirOf(QStringLiteral("../a")), std::nullopt);
    }

    void unsafeAccountIsNeitherSavedOpenedNorItsPathsTouched()
    {
        QVERIFY(test::succeeds(_state->init()));
        // A folder beside the cache folders that "../victim" would name.
        QVERIFY(QDir().mkpath(_dir->file(QStringLiteral("victim"))));
        // Seen from the catalog folder, "../victim" is the victim folder beside it, so this file
        // would vanish if a delete followed the id.
        QFile kept(_dir->file(QStringLiteral("victim/keep.txt")));
        QVERIFY(kept.open(QIODevice::WriteOnly));
        kept.close();

        const Profile bad(QStringLiteral("../victim"), QStringLiteral("Bad"), QStringLiteral("http://127.0.0.1:9"),
                          QStringLiteral("u"), QStringLiteral("p"));
        QVERIFY(!test::succeeds(_state->profiles().upsert(bad)));
        QVERIFY(_state->profiles().profiles().isEmpty());

        // An older build may have saved such an account: it is listed, but
        // never opened and its paths are never built.
        const QString stored = QString::fromUtf8(QJsonDocument(QJsonArray{bad.toJson()}).toJson());
        // Written straight into the store, since upsert() has just refused the account.
        _storage->values.insert(QString(ProfileStore::storageKey), stored);
        QVERIFY(QCoro::waitFor(_state->profiles().load()));
        QCOMPARE(_state->profiles().profiles().size(), 1);
        // Opening reports success although nothing is opened; the missing profile and the
        // noAccount status are what show the refusal.
        QVERIFY(test::succeeds(_state->openProfile(bad)));
        QVERIFY(!_state->profile());
        QCOMPARE(_state->catalogStatusNotifier(), CatalogStatus::noAccount);

        // Deleting must still take the entry off the list, while the folder its id points at keeps
        // its file.
        QVERIFY(test::succeeds(_state->deleteProfile(bad)));
        QVERIFY(_state->profiles().profiles().isEmpty());
        QVERIFY(QFile::exists(_dir->file(QStringLiteral("victim/keep.txt"))));
    }

private:
    std::unique_ptr<SupportDir> _dir;
    std::unique_ptr<AppState> _state;
    // Borrowed; valid from init() until cleanup() replaces the instance.
    MemorySecureStorage *_storage = nullptr;
};

ZELVO_TEST_GUILESS_MAIN(TestProfileIds)

#include "tst_profileids.moc"
} // namespace tst_profileids
