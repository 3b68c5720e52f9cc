// The appearance, playback, downloads, privacy and about sections of the
// settings page in the real root view under Xvfb, with real clicks: every
// row found by its key and its write read back from the settings file,
// the OMDb key in real secure storage, the subtitle size bounds, the sync
// switch's cases, the deletions, and the rows that reach other parts of
// the program through SettingsHooks (fakes here).
#include "settingstestkit.h"
#include "data/profile.h"
#include "data/securestorage.h"
#include "data/userstore/userstore.h"
#include "support/testmain.h"

#include <QCoroTask>
#include <QCoreApplication>
#include <QJsonArray>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_settingssections {

using namespace zelvo;

namespace {

// An account with a user name and a password, the kind for which the sync switch can be used. The
// host is the local machine, so opening it contacts no outside server.
Profile xtream(const QString &id = QStringLiteral("a"))
{
    return Profile(id, QStringLiteral("Evim"), QStringLiteral("http://127.0.0.1:9"), QStringLiteral("u"),
                   QStringLiteral("p"));
}

// A list link with neither user name nor password, and none in the link itself. This is what makes
// the sync row treat it as public.
Profile publicM3u()
{
    return Profile(QStringLiteral("m"), QStringLiteral("Liste"), QStringLiteral("http://127.0.0.1:9/list.m3u"), {}, {},
                   ProfileKind::m3u);
}

// A value of the file by a dotted path ("subtitleStyle.scale").
QJsonValue at(const QJsonObject &file, const QString &path)
{
    QJsonValue value = file;
    // Each part goes one object deeper: "subtitleStyle.scale" first takes the object, then its
    // number. A missing part gives an undefined value, whose toObject() is empty, so a path that
    // is not in the file ends as undefined and compares unequal to any expected value.
    for (const QString &part : path.split(QLatin1Char('.')))
        value = value.toObject().value(part);
    return value;
}

QJsonValue json(const QByteArray &text)
{
    // A JSON document has to be an object or an array here, so a bare value such as "light" is
    // wrapped in brackets and taken out again as element 0. Text that does not parse gives an
    // undefined value.
    return QJsonDocument::fromJson("[" + text + "]").array().at(0);
}

} // namespace

// Each test follows the same path: set the hooks the page will need, call startSettings(), click
// rows by their key, then read the result from the file, the storage or the row itself. The order
// matters for hooks: the start-up installs its own lastSyncAt and flushRatings, so fakes for these
// two are set after it, the others before.
class SettingsSectionsTest : public test::SettingsViewTest {
    Q_OBJECT

    void openAccount(const Profile &profile)
    {
        AppState &state = AppState::instance();
        // The profile is saved before it is opened. The user store may appear only after the
        // opening call has returned, so it is waited for; the tests use the pointer right after
        // this function.
        QCoro::waitFor(state.profiles().upsert(profile));
        QCoro::waitFor(state.openProfile(profile));
        QTRY_VERIFY(state.userStore());
    }

private Q_SLOTS:
    void initTestCase() { requireDisplay(); }
    void init() { beginSettingsCase(); }
    void cleanup() { endSettingsCase(); }

    // row: the row's key; part: what is clicked inside it (the row itself
    // when empty); path and value: what the file holds afterwards.
    void rowsWriteTheFile_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("part");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("value");
        // The number in the name is the position of the variant: 2 is light here, and
        // themeInForceWritesNothing() uses 1 for dark.
        QTest::newRow("theme") << "themePicker" << "themePicker_2" << "theme" << QByteArray(R"("light")");
        QTest::newRow("titles on posters") << "settingsShowTitles" << "" << "showTitles" << QByteArray("true");
        QTest::newRow("posters in a row") << "gridColumns" << "gridColumns_6" << "gridCols" << QByteArray("6");
        QTest::newRow("focus search") << "settingsFocusSearch" << "" << "focusSearch" << QByteArray("false");
        QTest::newRow("auto-play next") << "settingsAutoPlayNext" << "" << "autoPlayNext" << QByteArray("false");
        // One step up from the default of 100 %: 1.0 + 0.1 = 1.1.
        QTest::newRow("larger subtitles") << "settingsSubtitleSize" << "subtitleLarger" << "subtitleStyle.scale"
                                          << QByteArray("1.1");
        // The four language rows write into one shared object. It is compared as a whole, so a row
        // that filled the wrong list, or dropped another row's value, would fail.
        QTest::newRow("wanted audio") << "langAudioWanted" << "langChip_de" << "langPrefs"
                                      << QByteArray(R"({"aw": ["de"], "ab": [], "sr": [], "nat": true})");
        QTest::newRow("blocked audio") << "langAudioBlocked" << "langChip_tr" << "langPrefs"
                                       << QByteArray(R"({"aw": [], "ab": ["tr"], "sr": [], "nat": true})");
        QTest::newRow("required subtitles") << "langSubsRequired" << "langChip_en" << "langPrefs"
                                            << QByteArray(R"({"aw": [], "ab": [], "sr": ["en"], "nat": true})");
        QTest::newRow("native productions") << "settingsNativeOk" << "" << "langPrefs"
                                            << QByteArray(R"({"aw": [], "ab": [], "sr": [], "nat": false})");
        QTest::newRow("record history") << "settingsRecordHistory" << "" << "recordHistory" << QByteArray("false");
        QTest::newRow("error reports") << "settingsCrashReporting" << "" << "crashReporting" << QByteArray("false");
        QTest::newRow("usage data") << "settingsUsageAnalytics" << "" << "usageAnalytics" << QByteArray("true");
        // The same switch as in the row above, with a second path: turning it on also records
        // where the consent was given.
        QTest::newRow("usage consent") << "settingsUsageAnalytics" << "" << "usageAnalyticsConsent.via"
                                       << QByteArray(R"("settings")");
        QTest::newRow("encoding, from the picker") << "settingsEncoding" << "" << "subEncoding"
                                                   << QByteArray(R"("cp1254")");
    }
    void rowsWriteTheFile()
    {
        QFETCH(QString, row);
        QFETCH(QString, part);
        QFETCH(QString, path);
        QFETCH(QByteArray, value);
        QString asked;
        // Answers at once, in place of a picker the user would work through. It keeps the value it
        // was handed, so that the test can check what the row passes as the current choice.
        SettingsHooks::instance().pickSubtitleEncoding = [&asked](QQuickItem *, const QVariant &current, auto done) {
            asked = current.toString();
            done(QStringLiteral("cp1254"));
        };
        if (!startSettings())
            return;
        QVERIFY2(item(row), qPrintable(row));
        const QJsonObject before = file();
        // The value must not be there yet, or the check after the click would pass without any
        // write. A path the file lacks counts as different.
        QVERIFY(at(before, path) != json(value));
        // Read for every row, but used only for those that turn out to be switches.
        const bool wasChecked = checked(row);
        if (row == QLatin1String("settingsEncoding"))
            QCOMPARE(rowText(row, "settingsRowSubtitle"), QStringLiteral("Automatic"));
        if (part.isEmpty())
            click(row);
        else
            click(row, part);
        QTRY_COMPARE(at(file(), path), json(value));
        // The row shows what is stored now.
        if (row == QLatin1String("settingsEncoding")) {
            // The picker is told "auto" although the file has no such entry: the default is passed
            // on without having been written.
            QCOMPARE(asked, QStringLiteral("auto"));
            QVERIFY(!before.contains(QStringLiteral("subEncoding")));
            QTRY_COMPARE(rowText(row, "settingsRowSubtitle"), QStringLiteral("Windows-1254 (Turkish)"));
        } else if (item(row)->property("shape").toString() == QLatin1String("switch")) {
            // Compared with the state before the click, since some of these switches start on and
            // others off.
            QTRY_COMPARE(checked(row), !wasChecked);
        } else if (!part.isEmpty() && part.contains(QLatin1Char('_'))) {
            // Names with an underscore, such as "gridColumns_6" or "langChip_de", belong to
            // choices that have a checked state. "subtitleLarger" is a plain button and is left
            // out here.
            QTRY_VERIFY(test::findItem(item(row), part)->property("checked").toBool());
        }
    }

    // The variant in force neither writes the file nor notifies.
    void themeInForceWritesNothing()
    {
        if (!startSettings())
            return;
        // The first click makes sure that dark is in force and written. Only the second one,
        // further down, is the case under test.
        click(QStringLiteral("themePicker"), QStringLiteral("themePicker_1"));
        QTRY_COMPARE(file().value(QStringLiteral("theme")).toString(), QStringLiteral("dark"));
        QCOMPARE(item(QStringLiteral("themeSubtitle"))->property("text").toString(),
                 QStringLiteral("Soft dark gray, easier on the eyes in a lit room"));
        // The raw bytes are kept and not the parsed values, so a change of layout or key order
        // would show as well. A rewrite with equal bytes would not show here; the signal counts
        // cover the notifications.
        const QByteArray written = [this] {
            file();
            QFile f(_dir->file(QStringLiteral("settings.json")));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        // Both spies are made after the first click, so its signals are not counted and the
        // expected number is zero.
        QSignalSpy changes(&settings(), &SettingsStore::changed);
        QSignalSpy themes(&settings(), &SettingsStore::themeVariantChanged);
        click(QStringLiteral("themePicker"), QStringLiteral("themePicker_1"));
        // Fixed wait, because the test is about something that must not happen: a delayed write or
        // signal needs time to show itself.
        QTest::qWait(300);
        QCOMPARE(changes.count(), 0);
        QCOMPARE(themes.count(), 0);
        QFile f(_dir->file(QStringLiteral("settings.json")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), written);
    }

    // In real secure storage: trimmed, Cancel keeps it, empty removes it,
    // never in the settings file; Enter in the field does not save.
    void omdbKeyInSecureStorage()
    {
        // The process number in the name keeps parallel runs apart and keeps the test away from
        // the entries of an installed program.
        const QString service = QStringLiteral("ZelvoSettingsTest%1").arg(QCoreApplication::applicationPid());
        SecureStorage::setInstanceForTest(std::make_unique<KeychainStorage>(service));
        if (!startSettings())
            return;
        // A second reader on the same service. It sees what has really reached the keychain and
        // not the copy that the settings hold in memory.
        KeychainStorage keychain(service);
        const auto stored = [&keychain] {
            const SecureStorage::Result read = QCoro::waitFor(keychain.read(SettingsStore::kOmdbSecureKey));
            return read.ok() ? read.value : QStringLiteral("<none>");
        };
        const QString row = QStringLiteral("settingsOmdbKey");
        QCOMPARE(rowText(row, "settingsRowSubtitle"), QStringLiteral("Optional. You can get a free key at omdbapi.com"));

        click(row);
        QTRY_VERIFY(shownItem(QStringLiteral("omdbKeyField")));
        // Typed keys go to the item with the focus, so typing before the field has it would lose
        // characters.
        QTRY_VERIFY(item(QStringLiteral("omdbKeyField"))->hasActiveFocus());
        type(QStringLiteral("  k3y42  "));
        QTest::keyClick(_window, Qt::Key_Return);
        QTest::qWait(100);
        QVERIFY(shownItem(QStringLiteral("omdbKeyField")));
        QCOMPARE(item(QStringLiteral("omdbKeyField"))->property("echoMode").toInt(), 0); // in clear
        click(QStringLiteral("omdbKeySave"));
        QTRY_VERIFY(!shownItem(QStringLiteral("omdbKeyField")));
        QCOMPARE(settings().omdbKey(), QStringLiteral("k3y42"));
        // The settings have the trimmed key as soon as the dialog is closed, while the write to
        // the keychain can finish later. That is why this check retries and the one before it does
        // not.
        QTRY_COMPARE(stored(), QStringLiteral("k3y42"));
        QTRY_COMPARE(rowText(row, "settingsRowSubtitle"), QStringLiteral("Key saved"));
        // Two checks, as each covers a different slip: the name is looked for at the top level of
        // the file, and the key's text anywhere in its raw bytes.
        QVERIFY(!file().contains(QStringLiteral("omdbKey")));
        QFile f(_dir->file(QStringLiteral("settings.json")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(!f.readAll().contains("k3y42"));

        // Cancel keeps it; the field starts from the stored key.
        click(row);
        QTRY_VERIFY(shownItem(QStringLiteral("omdbKeyField")));
        QCOMPARE(item(QStringLiteral("omdbKeyField"))->property("text").toString(), QStringLiteral("k3y42"));
        // Changes the field first, so that a Cancel which saved after all would leave something
        // other than "k3y42" in the keychain.
        type(QStringLiteral("zz"));
        click(QStringLiteral("omdbKeyCancel"));
        QTRY_VERIFY(!shownItem(QStringLiteral("omdbKeyField")));
        QCOMPARE(stored(), QStringLiteral("k3y42"));

        // Saved empty: the key goes.
        click(row);
        QTRY_VERIFY(shownItem(QStringLiteral("omdbKeyField")));
        QTRY_VERIFY(item(QStringLiteral("omdbKeyField"))->hasActiveFocus());
        QTest::keyClick(_window, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(_window, Qt::Key_Backspace);
        type(QStringLiteral("   "));
        click(QStringLiteral("omdbKeySave"));
        QTRY_COMPARE(stored(), QStringLiteral("<none>"));
        QCOMPARE(settings().omdbKey(), QString());
        QTRY_COMPARE(rowText(row, "settingsRowSubtitle"), QStringLiteral("Optional. You can get a free key at omdbapi.com"));
    }

    // Steps of 0.1 reach the bounds exactly: 60 % disables the smaller
    // button, 200 % the larger one.
    void subtitleSizeBounds()
    {
        if (!startSettings())
            return;
        const QString row = QStringLiteral("settingsSubtitleSize");
        QCOMPARE(rowText(row, "subtitleSizeText"), QStringLiteral("100%"));
        QQuickItem *smaller = test::findItem(item(row), QStringLiteral("subtitleSmaller"));
        QQuickItem *larger = test::findItem(item(row), QStringLiteral("subtitleLarger"));
        // Four steps lead from 100 % to 60 %. Taking 0.1 from 1.0 four times in double arithmetic
        // gives 0.6000000000000001, which is still above the bound and would leave the button
        // enabled.
        for (const char *expected : {"90%", "80%", "70%", "60%"}) {
            click(smaller);
            QTRY_COMPARE(rowText(row, "subtitleSizeText"), QString::fromLatin1(expected));
        }
        QVERIFY(!smaller->isEnabled());
        QCOMPARE(at(file(), QStringLiteral("subtitleStyle.scale")).toDouble(), 0.6);
        // Compared with == because QCOMPARE accepts doubles that are merely close, and would let
        // such a remainder pass.
        QVERIFY(settings().subtitleScale() == 0.6);

        // A start between two steps: 1.95 + 0.1 would be 2.05, beyond the bound, and the result
        // has to be exactly 2.0.
        settings().setSubtitleStyle(settings().subtitleStyle().copyWith(1.95));
        QTRY_VERIFY(larger->isEnabled());
        click(larger);
        QTRY_COMPARE(rowText(row, "subtitleSizeText"), QStringLiteral("200%"));
        QVERIFY(settings().subtitleScale() == 2.0);
        QVERIFY(!larger->isEnabled());
        QVERIFY(smaller->isEnabled());
    }

    // The sync switch: no store, a public list, off and on (with the last
    // sync's time).
    void syncSwitch_data()
    {
        // "stored" is the setting in the file and "shown" is what the switch displays. They differ
        // for the first two cases: the setting is on, but without a usable account the switch
        // shows off and is disabled.
        QTest::addColumn<QString>("account"); // "none", "public", "xtream"
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<bool>("note");
        const QString sync = QStringLiteral("Continue where you left off on any device signed in with the same account. "
                                            "Only an anonymous code is sent, never your username or password.");
        QTest::newRow("no store") << "none" << true << false << false << "Add an IPTV account first." << false;
        QTest::newRow("public list") << "public" << true << false << false
                                     << "This M3U list is public: its link has no login or key, so sync and the "
                                        "device list aren't available with it." << false;
        QTest::newRow("off") << "xtream" << false << false << true << sync << false;
        QTest::newRow("on") << "xtream" << true << true << true << sync << true;
    }
    void syncSwitch()
    {
        QFETCH(QString, account);
        QFETCH(bool, stored);
        QFETCH(bool, shown);
        QFETCH(bool, enabled);
        QFETCH(QString, subtitle);
        QFETCH(bool, note);
        int syncs = 0;
        SettingsHooks &hooks = SettingsHooks::instance();
        hooks.syncNow = [&syncs] { ++syncs; };
        // One minute past midnight of the current day, so the sync counts as today's and the note
        // is expected to give the time alone: "Last synced: 12:01 AM".
        const QDateTime today(QDate::currentDate(), QTime(0, 1));
        if (!startSettings())
            return;
        // After the start: it points the hook at the sync service it installs.
        hooks.lastSyncAt = [today] { return std::optional<QDateTime>(today); };
        // The page is already built at this point, so it has to be told that a hook has changed
        // before it will ask for the time again.
        hooks.notify();
        settings().setSyncHistory(stored);
        if (account == QLatin1String("public"))
            openAccount(publicM3u());
        else if (account == QLatin1String("xtream"))
            openAccount(xtream());
        const QString row = QStringLiteral("settingsSync");
        // Waits for the account change to reach the row. The checks after it do not retry, so this
        // one has to stay first.
        QTRY_COMPARE(rowText(row, "settingsRowSubtitle"), subtitle);
        QCOMPARE(checked(row), shown);
        QCOMPARE(item(row)->isEnabled(), enabled);
        QCOMPARE(rowText(row, "settingsRowNote"),
                 note ? QStringLiteral("Last synced: ") + QLocale(QLocale::English).toString(today, QStringLiteral("h:mm AP"))
                      : QString());
        // The history rows need the store; the ratings row is absent without it.
        const bool store = account != QLatin1String("none");
        QCOMPARE(item(QStringLiteral("settingsEditHistory"))->isEnabled(), store);
        QCOMPARE(item(QStringLiteral("settingsDeleteHistory"))->isEnabled(), store);
        QCOMPARE(item(QStringLiteral("settingsDeleteRatings"))->isVisible(), store);
        // The disabled cases end here: a click must change neither the setting nor the count, and
        // after that there is no switching to check.
        if (!enabled) {
            click(row);
            QTest::qWait(100);
            QCOMPARE(settings().syncHistory(), stored);
            QCOMPARE(syncs, 0);
            return;
        }
        click(row);
        QTRY_COMPARE(file().value(QStringLiteral("syncHistory")).toBool(), !stored);
        // The count covers the whole test. In the "on" case it therefore also shows that opening
        // the account and turning the switch off asked for no sync.
        QCOMPARE(syncs, stored ? 0 : 1); // turning it on syncs
        QTRY_COMPARE(checked(row), !stored);
        // The note follows the switch: turned off, it is empty; turned on, it appears, with the
        // time that the hook already supplies.
        QCOMPARE(rowText(row, "settingsRowNote").isEmpty(), stored);
    }

    // Delete history also clears the home-media resume points; Cancel
    // deletes nothing. Delete ratings sends the wipe.
    void deletions()
    {
        int resumeCleared = 0;
        int flushes = 0;
        SettingsHooks::instance().clearHomeMediaResume = [&resumeCleared] { ++resumeCleared; };
        if (!startSettings())
            return;
        // After the start-up, which points the hook at the rating service.
        SettingsHooks::instance().flushRatings = [&flushes] { ++flushes; };
        openAccount(xtream());
        UserStore *user = AppState::instance().userStore();
        // One resume point and one rating for the same film, so that a deletion which reached too
        // far would take the other with it.
        user->saveProgress(QStringLiteral("movie:1"), 60'000, 600'000);
        user->setMyRating(QStringLiteral("movie:1"), 4, QStringLiteral("tt1"), QStringLiteral("One"), 2020);

        click(QStringLiteral("settingsDeleteHistory"));
        QTRY_VERIFY(shownItem(QStringLiteral("confirmNo")));
        click(QStringLiteral("confirmNo"));
        QTRY_VERIFY(!shownItem(QStringLiteral("confirmNo")));
        // Checked after the dialog has gone, so a deletion set off by its closing would be seen.
        QVERIFY(user->progress(QStringLiteral("movie:1")).has_value());
        QCOMPARE(resumeCleared, 0);

        click(QStringLiteral("settingsDeleteHistory"));
        QTRY_VERIFY(shownItem(QStringLiteral("confirmYes")));
        click(QStringLiteral("confirmYes"));
        QTRY_VERIFY(!user->progress(QStringLiteral("movie:1")).has_value());
        // Exactly one call: the cancelled attempt before it added none.
        QCOMPARE(resumeCleared, 1);
        QTRY_VERIFY(shownItem(QStringLiteral("appToast")));

        click(QStringLiteral("settingsDeleteRatings"));
        QTRY_VERIFY(shownItem(QStringLiteral("confirmNo")));
        click(QStringLiteral("confirmNo"));
        QTRY_VERIFY(!shownItem(QStringLiteral("confirmNo")));
        // The history has been deleted by now, so this shows two things: Cancel keeps the rating,
        // and deleting the history did not touch it.
        QCOMPARE(user->myRating(QStringLiteral("movie:1"), QStringLiteral("tt1")), std::optional<int>(4));
        click(QStringLiteral("settingsDeleteRatings"));
        QTRY_VERIFY(shownItem(QStringLiteral("confirmYes")));
        click(QStringLiteral("confirmYes"));
        QTRY_COMPARE(user->myRating(QStringLiteral("movie:1"), QStringLiteral("tt1")), std::optional<int>());
        // Counted since before the rating was set, so neither setting it nor the cancelled dialog
        // sent anything; the one call belongs to the confirmed deletion.
        QCOMPARE(flushes, 1);
    }

    // The rows that reach other parts of the program: the multiview layout,
    // the download location and the about row.
    void rowsThroughTheHooks()
    {
        SettingsHooks &hooks = SettingsHooks::instance();
        int setups = 0;
        hooks.multiviewLayoutLabel = [](int count, bool) {
            return count == 2 ? QStringLiteral("Side by side") : QStringLiteral("Grid");
        };
        // Stores the new count itself and also reports it, as the row's text is built from both
        // the count and the label: 4 gives "4 screens · Grid".
        hooks.showMultiviewSetup = [&setups](QQuickItem *, const QVariant &, auto done) {
            ++setups;
            AppState::instance().settings().setMultiviewCount(4);
            done(4);
        };
        // Stands in for the stored destination and is shared by the two hooks below. Left at its
        // default it means this device, which is the first text the row shows.
        DownloadDest dest;
        hooks.destinations = [] { return QList<QPair<QString, QString>>{{QStringLiteral("nas"), QStringLiteral("Home NAS")}}; };
        hooks.defaultDest = [&dest] { return dest; };
        hooks.setDefaultDest = [&dest](const DownloadDest &chosen) {
            dest = chosen;
            // The destination lives outside the settings here, so no settings signal tells the row
            // about it. Without this call the row would keep showing "This device".
            SettingsHooks::instance().notify();
        };
        hooks.pickDownloadDestination = [](QQuickItem *, const QVariant &, auto done) {
            // The answer is a map, and its "serverId" and "folder" have to arrive as the two
            // fields of the DownloadDest that setDefaultDest receives.
            done(QVariantMap{{QStringLiteral("serverId"), QStringLiteral("nas")}, {QStringLiteral("folder"), QStringLiteral("Films")}});
        };
        int styleSheets = 0;
        int services = 0;
        hooks.showSubtitleStyleSheet = [&styleSheets](QQuickItem *anchor, const QVariant &, auto done) {
            // Adds 1 only when the row passed an item to anchor to, so a call without one leaves
            // the count at 0 and fails the test.
            styleSheets += anchor != nullptr;
            done(QVariant());
        };
        hooks.openSubtitleServices = [&services](QQuickItem *anchor, const QVariant &, auto) { services += anchor != nullptr; };
        if (!startSettings())
            return;
        click(QStringLiteral("settingsSubtitleStyle"));
        QTRY_COMPARE(styleSheets, 1);
        click(QStringLiteral("settingsSubServices"));
        QTRY_COMPARE(services, 1);
        QCOMPARE(rowText(QStringLiteral("settingsMultiview"), "settingsRowSubtitle"), QStringLiteral("2 screens · Side by side"));
        click(QStringLiteral("settingsMultiview"));
        QTRY_COMPARE(rowText(QStringLiteral("settingsMultiview"), "settingsRowSubtitle"), QStringLiteral("4 screens · Grid"));
        QCOMPARE(setups, 1);

        const QString location = QStringLiteral("settingsDownloadLocation");
        QCOMPARE(rowText(location, "settingsRowSubtitle"), QStringLiteral("Choose where new downloads are saved.\nThis device"));
        click(location);
        // The id is turned into a name through the destinations hook: "nas" is listed as "Home
        // NAS", and the folder follows after the dot.
        QTRY_COMPARE(rowText(location, "settingsRowSubtitle"), QStringLiteral("Choose where new downloads are saved.\nHome NAS · Films"));
        QCOMPARE(dest, (DownloadDest{QStringLiteral("nas"), QStringLiteral("Films")}));

        QVERIFY(rowText(QStringLiteral("settingsAbout"), "settingsAboutText").startsWith(QStringLiteral("Version 1.0.1 (28)\n")));
        QCOMPARE(rowText(QStringLiteral("settingsAbout"), "settingsAboutTitle"), QStringLiteral("Zelvo Player: IPTV & Home Media"));

        // With an account: the Recently Watched list to edit.
        openAccount(xtream());
        QTRY_VERIFY(item(QStringLiteral("settingsEditHistory"))->isEnabled());
        click(QStringLiteral("settingsEditHistory"));
        QTRY_COMPARE(topPage(), QStringLiteral("historyScreen"));
        // The page's name does not say which list it shows, so the list it was opened with is
        // checked as well.
        QCOMPARE(top()->property("list").toString(), QStringLiteral("recent"));
    }
};

ZELVO_TEST_MAIN(SettingsSectionsTest)

#include "tst_settingssections.moc"
} // namespace tst_settingssections
