// The account form in the real root view under Xvfb, with real keys and
// mouse, against the loopback provider and the real keyring: pasted links,
// the sign-in that must pass before anything is stored, the secrets held
// back behind the adult PIN, and a form closed during its sign-in.
#include "support/testmain.h"
#include "ui/shell/shelltestkit.h"
#include "app/startup.h"
#include "data/profile.h"
#include "data/securestorage.h"
#include "features/adult/adultlock.h"
#include "state/appstate.h"
#include "support/fakeprovider.h"
#include "support/testenv.h"

#include <QClipboard>
#include <QCoroTask>
#include <QDateTime>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// Its own namespace: the files of a test folder compile together.
namespace tst_profileedit {

using namespace zelvo;

namespace {

const QString kPin = QStringLiteral("1234");

QString uniqueService()
{
    return QStringLiteral("zelvo-test-form-%1").arg(QDateTime::currentMSecsSinceEpoch());
}

} // namespace

class ProfileEditTest : public test::ShellViewTest {
    Q_OBJECT

    std::unique_ptr<test::FakeProvider> _provider;
    QString _service;

    // The provider serves below "/x" and signs in "u" with "p q".
    void startProvider()
    {
        _provider = std::make_unique<test::FakeProvider>(test::fixturesDir() + QStringLiteral("/provider"));
        _provider->setCredentials(QStringLiteral("u"), QStringLiteral("p q"));
        _provider->setPathPrefix(QStringLiteral("/x"));
        QVERIFY(_provider->listen());
    }

    // The services on the real keyring, then the root view.
    void startApp()
    {
        SecureStorage::setInstanceForTest(std::make_unique<KeychainStorage>(_service));
        QCoro::waitFor(StartUp::_services());
        openRootView(QStringLiteral("shellRail"));
    }

    QString stored() const
    {
        KeychainStorage keychain(_service);
        const SecureStorage::Result read = QCoro::waitFor(keychain.read(QString(ProfileStore::storageKey)));
        return read.ok() ? read.value : QString();
    }

    void store(const QList<Profile> &accounts)
    {
        QCoro::waitFor(AppState::instance().profiles().upsertAll(accounts));
    }

    void openForm(const QString &script = QStringLiteral("Nav.openAddAccount(shell)"))
    {
        QString error;
        evaluateInShell(script, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QTRY_COMPARE(topPage(), QStringLiteral("profileEditScreen"));
        QTRY_VERIFY(!stack()->property("busy").toBool());
    }

    QString text(const QString &name) const { return item(name)->property("text").toString(); }
    bool shown(const QString &name) const
    {
        QQuickItem *found = item(name);
        return found && found->isVisible();
    }

    void click(const QString &name)
    {
        QQuickItem *target = item(name);
        QVERIFY2(target && target->isVisible(), qPrintable(name));
        // Take the place from a frame drawn after the last layout.
        QVERIFY(test::waitFrameSwapped(_window));
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(_window, Qt::LeftButton, {}, centre.toPoint());
    }

    void paste(const QString &field, const QString &value)
    {
        click(field);
        QTRY_VERIFY(item(field)->hasActiveFocus());
        QGuiApplication::clipboard()->setText(value);
        QTest::keyClick(_window, Qt::Key_V, Qt::ControlModifier);
    }

    void type(const QString &field, const QString &value)
    {
        click(field);
        QTRY_VERIFY(item(field)->hasActiveFocus());
        keys(value);
    }

    // One key at a time, as typed (ASCII only).
    void keys(const QString &value)
    {
        for (const QChar c : value)
            QTest::keyClick(_window, c.toLatin1());
    }

    bool xtreamPicked() const { return item(QStringLiteral("accountKindXtream"))->property("checked").toBool(); }
    QString errorText() const
    {
        return shown(QStringLiteral("accountFormError")) ? text(QStringLiteral("accountFormErrorText")) : QString();
    }

    // The sign-in requests the provider saw: player_api.php without an
    // action, or the playlist itself.
    int signIns() const
    {
        int count = 0;
        for (const HttpRequest &request : _provider->requests()) {
            if (!request.queryValue(QStringLiteral("action")).isEmpty())
                continue;
            ++count;
        }
        return count;
    }

    void enterPin()
    {
        QTRY_VERIFY(item(QStringLiteral("adultPinField")));
        QTRY_VERIFY(item(QStringLiteral("adultPinField"))->hasActiveFocus());
        keys(kPin);
        QTest::keyClick(_window, Qt::Key_Return);
        QTRY_VERIFY(!item(QStringLiteral("adultPinField")));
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
        _service = uniqueService();
        startProvider();
    }

    void cleanup()
    {
        endCase();
        KeychainStorage keychain(_service);
        QCoro::waitFor(keychain.remove(QString(ProfileStore::storageKey)));
        _provider.reset();
    }

    // A pasted get.php link fills the form; "Connect and save" signs in,
    // stores exactly the new account, and the account opens with its lists.
    void pastedLinkSignsInAndStores()
    {
        startApp();
        if (QTest::currentTestFailed())
            return;
        openForm();
        const QString base = _provider->baseUrl() + QStringLiteral("/x");
        paste(QStringLiteral("accountUrl"), base + QStringLiteral("/get.php?username=u&password=p%20q&type=m3u"));
        QTRY_COMPARE(text(QStringLiteral("accountUrl")), base);
        QVERIFY(xtreamPicked());
        QCOMPARE(text(QStringLiteral("accountUser")), QStringLiteral("u"));
        QCOMPARE(text(QStringLiteral("accountPass")), QStringLiteral("p q"));
        QVERIFY(shown(QStringLiteral("accountFromLinkNote")));
        QVERIFY(!shown(QStringLiteral("accountPlaylistNote")));

        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        click(QStringLiteral("accountSave"));
        QTRY_VERIFY_WITH_TIMEOUT(AppState::instance().profile().has_value(), 10000);
        QCOMPARE(depth(), 1);
        QCOMPARE(ShellNav::instance().tab(), 0);

        bool sawSignIn = false;
        for (const HttpRequest &request : _provider->requests()) {
            if (request.path == u"/x/player_api.php" && request.queryValue(QStringLiteral("action")).isEmpty())
                sawSignIn = request.queryValue(QStringLiteral("username")) == u"u"
                    && request.queryValue(QStringLiteral("password")) == u"p q";
        }
        QVERIFY(sawSignIn);

        const QJsonArray list = QJsonDocument::fromJson(stored().toUtf8()).array();
        QCOMPARE(list.size(), 1);
        const std::optional<Profile> saved = Profile::fromJson(list.first());
        QVERIFY(saved);
        QVERIFY(saved->id().startsWith(u'p'));
        const qint64 stamp = saved->id().mid(1).toLongLong();
        QVERIFY(stamp >= before && stamp <= QDateTime::currentMSecsSinceEpoch());
        // Named after the host when no name was given.
        QCOMPARE(*saved, Profile(saved->id(), QStringLiteral("127.0.0.1"), base, QStringLiteral("u"),
                                 QStringLiteral("p q"), ProfileKind::xtream));
        QCOMPARE(AppState::instance().profile()->id(), saved->id());
        QTRY_COMPARE_WITH_TIMEOUT(AppState::instance().catalogStatus(), CatalogStatus::ready, 20000);
        QVERIFY(!AppState::instance().catalog()->channels.isEmpty());
    }

    // A refused sign-in shows its sentence, keeps the form as typed and
    // stores nothing.
    void refusedSignInStoresNothing_data()
    {
        QTest::addColumn<QString>("link"); // after the provider's address
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("wrong password (auth 0)")
            << "/x/get.php?username=u&password=wrong" << "wrong" << "Wrong username or password.";
        QTest::newRow("a web page for a playlist")
            << "/x/page.html" << "" << "This link doesn't give an M3U playlist. Check the link.";
    }
    void refusedSignInStoresNothing()
    {
        QFETCH(QString, link);
        QFETCH(QString, password);
        QFETCH(QString, sentence);
        _provider->setPage(QStringLiteral("/page.html"), "text/html; charset=utf-8",
                           "<!DOCTYPE html><html><body>Welcome</body></html>");
        startApp();
        if (QTest::currentTestFailed())
            return;
        openForm();
        paste(QStringLiteral("accountUrl"), _provider->baseUrl() + link);
        QTRY_COMPARE(xtreamPicked(), !password.isEmpty());
        if (password.isEmpty())
            QVERIFY(shown(QStringLiteral("accountPlaylistNote")));
        click(QStringLiteral("accountSave"));
        QTRY_COMPARE_WITH_TIMEOUT(errorText(), sentence, 10000);
        QVERIFY(signIns() >= 1);
        QCOMPARE(topPage(), QStringLiteral("profileEditScreen"));
        QVERIFY(item(QStringLiteral("accountSave"))->isEnabled());
        if (!password.isEmpty())
            QCOMPARE(text(QStringLiteral("accountPass")), password);
        QVERIFY(stored().isEmpty());
        QVERIFY(AppState::instance().profiles().profiles().isEmpty());

        // The next edit of the link takes the sentence away.
        type(QStringLiteral("accountUrl"), QStringLiteral("/"));
        QTRY_VERIFY(!shown(QStringLiteral("accountFormError")));
    }

    // The kind follows a pasted or finished link, never typing itself, and
    // never after the user picked it.
    void linkDecidesTheKind_data()
    {
        QTest::addColumn<bool>("pickM3uFirst");
        QTest::addColumn<bool>("typed");
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("xtreamBeforeLeaving");
        QTest::addColumn<bool>("xtreamAfterLeaving");
        QTest::addColumn<QString>("urlAfter"); // empty: as given
        const QString m3u = QStringLiteral("http://tv.example/list.m3u8|User-Agent=Box");
        const QString getPhp = QStringLiteral("http://tv.example:8080/get.php?username=a&password=b");
        QTest::newRow("pasted playlist") << false << false << m3u << false << false << "";
        QTest::newRow("typed playlist: only on leaving") << false << true << m3u << true << false << "";
        QTest::newRow("typed login: split on leaving")
            << false << true << getPhp << true << true << "http://tv.example:8080";
        QTest::newRow("picked by hand, then a login pasted") << true << false << getPhp << false << false << "";
    }
    void linkDecidesTheKind()
    {
        QFETCH(bool, pickM3uFirst);
        QFETCH(bool, typed);
        QFETCH(QString, link);
        QFETCH(bool, xtreamBeforeLeaving);
        QFETCH(bool, xtreamAfterLeaving);
        QFETCH(QString, urlAfter);
        startApp();
        if (QTest::currentTestFailed())
            return;
        openForm();
        if (pickM3uFirst)
            click(QStringLiteral("accountKindM3u"));
        if (typed)
            type(QStringLiteral("accountUrl"), link);
        else
            paste(QStringLiteral("accountUrl"), link);
        const QString expected = urlAfter.isEmpty() ? link : urlAfter;
        QTRY_COMPARE(xtreamPicked(), xtreamBeforeLeaving);
        QCOMPARE(text(QStringLiteral("accountUrl")), typed ? link : expected);
        QTest::keyClick(_window, Qt::Key_Tab);
        QTRY_COMPARE(xtreamPicked(), xtreamAfterLeaving);
        QCOMPARE(text(QStringLiteral("accountUrl")), expected);
        QCOMPARE(shown(QStringLiteral("accountPlaylistNote")), !xtreamAfterLeaving && !pickM3uFirst);
        QCOMPARE(shown(QStringLiteral("accountFromLinkNote")), xtreamAfterLeaving);
    }

    // Saving with empty required fields sends nothing.
    void emptyFieldsAreRequired()
    {
        startApp();
        if (QTest::currentTestFailed())
            return;
        openForm();
        click(QStringLiteral("accountSave"));
        for (const char *field : {"accountUrl", "accountUser", "accountPass"})
            QTRY_COMPARE(item(QString::fromLatin1(field))->property("errorText").toString(), QStringLiteral("Required"));
        QTest::qWait(100);
        QVERIFY(_provider->requests().isEmpty());
        QCOMPARE(topPage(), QStringLiteral("profileEditScreen"));
    }

    // While a PIN is set, the saved password and playlist link are held
    // back from the form; saving without typing them keeps them exactly,
    // and the eye buttons show them only after the PIN.
    void heldBackSecretsAreKept_data()
    {
        QTest::addColumn<bool>("m3u");
        QTest::addColumn<bool>("reveal");
        QTest::newRow("xtream, kept") << false << false;
        QTest::newRow("xtream, shown after the PIN") << false << true;
        QTest::newRow("m3u, kept") << true << false;
        QTest::newRow("m3u, shown after the PIN") << true << true;
    }
    void heldBackSecretsAreKept()
    {
        QFETCH(bool, m3u);
        QFETCH(bool, reveal);
        _provider->setCredentials(QStringLiteral("u"), QStringLiteral(" p q "));
        startApp();
        if (QTest::currentTestFailed())
            return;
        const QString base = _provider->baseUrl();
        const Profile account = m3u
            ? Profile(QStringLiteral("m1"), QStringLiteral("List"),
                      base + QStringLiteral("/x/get.php?username=u&password=%20p%20q%20&type=m3u_plus"), {}, {},
                      ProfileKind::m3u, std::nullopt, QStringLiteral("Box/2"))
            : Profile(QStringLiteral("x1"), QStringLiteral("Server"), base + QStringLiteral("/x"),
                      QStringLiteral("u"), QStringLiteral(" p q "), ProfileKind::xtream);
        store({account});
        QCoro::waitFor(AdultLock::instance().setPin(kPin));
        const QString before = stored();
        openForm(QStringLiteral("Nav.push(shell, 'ProfileEditScreen', {profile: '%1'})").arg(account.id()));

        const QString secretField = m3u ? QStringLiteral("accountUrl") : QStringLiteral("accountPass");
        QCOMPARE(text(secretField), QString());
        QCOMPARE(text(secretField + QStringLiteral("Help")),
                 m3u ? QStringLiteral("Saved link (type a new one to change it)")
                     : QStringLiteral("Saved (type a new one to change it)"));
        if (reveal) {
            click(m3u ? QStringLiteral("accountShowLink") : QStringLiteral("accountShowPassword"));
            enterPin();
            QTRY_COMPARE(text(secretField), m3u ? account.url() : account.password());
        }
        click(QStringLiteral("accountSave"));
        QTRY_VERIFY_WITH_TIMEOUT(topPage() != QStringLiteral("profileEditScreen"), 10000);
        QVERIFY(signIns() >= 1);
        QCOMPARE(stored(), before);
        QCOMPARE(AppState::instance().profiles().profiles(), QList<Profile>({account}));
    }

    // Leaving the form while the provider holds the sign-in back stops the
    // sign-in: nothing is stored for an account the user walked away from.
    void closingDuringSignInStoresNothing()
    {
        _provider->setDelay(QStringLiteral("/x/player_api.php"), 1500);
        startApp();
        if (QTest::currentTestFailed())
            return;
        openForm();
        paste(QStringLiteral("accountUrl"),
              _provider->baseUrl() + QStringLiteral("/x/get.php?username=u&password=p%20q"));
        QTRY_COMPARE(text(QStringLiteral("accountPass")), QStringLiteral("p q"));
        click(QStringLiteral("accountSave"));
        QTRY_COMPARE(item(QStringLiteral("accountSave"))->property("text").toString(), QStringLiteral("Connecting…"));
        QTRY_COMPARE(signIns(), 1);
        click(QStringLiteral("pageBack"));
        QTRY_COMPARE(depth(), 1);
        // Past the delay, and the answer it would have had.
        QTest::qWait(2500);
        QVERIFY(stored().isEmpty());
        QVERIFY(AppState::instance().profiles().profiles().isEmpty());
        QVERIFY(!AppState::instance().profile());
    }
};

ZELVO_TEST_MAIN(ProfileEditTest)

#include "tst_profileedit.moc"
} // namespace tst_profileedit
