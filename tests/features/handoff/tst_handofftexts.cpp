// The receiving screens' shared texts in English and Turkish: who sends
// what (the plural rule, the joining words, an empty payload as
// "settings"), the account names line and the code's countdown.
#include "features/handoff/handofftexts.h"
#include "l10n/applocalizations.h"
#include "support/testmain.h"

#include <QSet>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_handofftexts {

using namespace zelvo;
using namespace std::chrono_literals;

namespace {

// Only the map's presence is needed for the PIN to be named in the text; the salt value never
// shows in an expected string.
const QCborMap kPin{{QStringLiteral("salt"), QStringLiteral("00")}};

HandoffAccount account(const QString &name, const QString &url)
{
    return HandoffAccount{ProfileKind::xtream, name, url, QStringLiteral("u"), QStringLiteral("p"), {}, {}};
}

// n accounts, settings when set, the PIN when set, m servers (none: no list).
HandoffPayload payloadOf(const QString &platform, const QString &device, int accounts, bool settings, bool pin,
                         int servers)
{
    HandoffPayload payload;
    payload.platform = platform;
    if (!device.isEmpty())
        payload.device = device;
    for (int i = 0; i < accounts; ++i)
        payload.accounts << account(QStringLiteral("A%1").arg(i), QStringLiteral("http://h%1").arg(i));
    // One entry is enough for the settings to be mentioned, even though its value is false.
    if (settings)
        payload.settings.insert(QStringLiteral("mergeChannels"), false);
    // A PIN takes the first branch whatever the account count. Without one, exactly 2 accounts
    // switch on the pinless adult part, so a new row with two accounts and no PIN gets it too.
    if (pin)
        payload.adult = HandoffAdult{kPin, true};
    else if (accounts == 2)
        payload.adult = HandoffAdult{std::nullopt, true}; // an adult part without a PIN says nothing
    // Three cases: -1 leaves the list unset, 0 sets an empty list, and a higher number sets that
    // many default-constructed entries.
    if (servers >= 0)
        payload.media = QList<HandoffMedia>(servers);
    return payload;
}

L10nPtr english() { return lookupAppLocalizations(QLocale(QStringLiteral("en"))); }
L10nPtr turkish() { return lookupAppLocalizations(QLocale(QStringLiteral("tr"))); }

} // namespace

// Qt Test runs a slot once per row of the slot with the same name plus _data; each QFETCH must use
// a column's name and type exactly.
class HandoffTextsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void incoming_data()
    {
        QTest::addColumn<HandoffPayload>("payload");
        QTest::addColumn<QString>("en");
        QTest::addColumn<QString>("tr");
        // All four parts are present, so commas join the first three and "and" the last. One
        // server takes the English singular, while Turkish keeps the noun singular after a number,
        // as in 3 hesap.
        QTest::newRow("phone, all four") << payloadOf("android", "phone", 3, true, true, 1)
                                         << "An Android phone is sending 3 accounts, settings, the adult content PIN and 1 Home Media server."
                                         << "Android telefon 3 hesap, ayarlar, yetişkin içerik PIN'i ve 1 Ev Ağı sunucusu gönderiyor.";
        QTest::newRow("two and a pinless adult part") << payloadOf("android", "tablet", 2, true, false, -1)
                                                      << "An Android tablet is sending 2 accounts and settings."
                                                      << "Android tablet 2 hesap ve ayarlar gönderiyor.";
        QTest::newRow("iPad, one server") << payloadOf("ios", "tablet", 0, false, false, 1)
                                          << "iPad is sending 1 Home Media server."
                                          << "iPad 1 Ev Ağı sunucusu gönderiyor.";
        // The set but empty server list adds no part, so one account stands alone in the singular.
        QTest::newRow("computer, one account, empty server list") << payloadOf("windows", "", 1, false, false, 0)
                                                                  << "A computer is sending 1 account."
                                                                  << "Bilgisayar 1 hesap gönderiyor.";
        QTest::newRow("empty payload") << payloadOf("tizen", "", 0, false, false, -1)
                                       << "Another device is sending settings."
                                       << "Başka bir cihaz ayarlar gönderiyor.";
        // Without a device word an ios sender could be either, so both names are given; 2 servers
        // bring the English plural.
        QTest::newRow("many servers") << payloadOf("ios", "", 0, false, true, 2)
                                      << "An iPhone or iPad is sending the adult content PIN and 2 Home Media servers."
                                      << "iPhone ya da iPad yetişkin içerik PIN'i ve 2 Ev Ağı sunucusu gönderiyor.";
    }
    void incoming()
    {
        QFETCH(HandoffPayload, payload);
        QFETCH(QString, en);
        QFETCH(QString, tr);
        QCOMPARE(handoffIncomingText(*english(), payload), en);
        QCOMPARE(handoffIncomingText(*turkish(), payload), tr);
    }

    void fromLabel_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("en");
        QTest::addColumn<QString>("tr");
        QTest::newRow("iPhone") << "ios" << "phone" << "iPhone" << "iPhone";
        // A device word the label doesn't know falls back to the platform's general wording, not
        // to "Another device".
        QTest::newRow("android, unknown device") << "android" << "watch" << "An Android device" << "Android cihaz";
        QTest::newRow("linux tablet") << "linux" << "tablet" << "A computer" << "Bilgisayar";
        QTest::newRow("macos") << "macos" << "" << "A computer" << "Bilgisayar";
        QTest::newRow("empty") << "" << "phone" << "Another device" << "Başka bir cihaz";
        // Platform names are matched exactly, so a capital A is enough to lose the Android label.
        QTest::newRow("case counts") << "Android" << "phone" << "Another device" << "Başka bir cihaz";
    }
    void fromLabel()
    {
        QFETCH(QString, platform);
        QFETCH(QString, device);
        QFETCH(QString, en);
        QFETCH(QString, tr);
        QCOMPARE(handoffFromLabel(*english(), platform, device), en);
        QCOMPARE(handoffFromLabel(*turkish(), platform, device), tr);
    }

    void failureTextsDiffer()
    {
        // The unbound text is the only one that sends the user elsewhere.
        QVERIFY(handoffFailureText(*english(), HandoffFailure::unbound).startsWith("This device can't receive from a phone yet."));
        QCOMPARE(handoffFailureText(*turkish(), HandoffFailure::server), QStringLiteral("Sunucuda bir sorun oluştu. Yeniden deneyin."));
        // Eight failures in two languages give 16 texts, and a set drops repeats, so any two that
        // match make the size fall short. A new HandoffFailure value has to be added to the list
        // by hand and raises the number by 2.
        QSet<QString> seen;
        for (HandoffFailure f : {HandoffFailure::noService, HandoffFailure::network, HandoffFailure::rateLimited,
                                 HandoffFailure::device, HandoffFailure::unbound, HandoffFailure::server,
                                 HandoffFailure::unreadable, HandoffFailure::apply})
            seen << handoffFailureText(*english(), f) << handoffFailureText(*turkish(), f);
        QCOMPARE(seen.size(), 16);
        // No server in the build is said as such, not as a connection to check.
        QCOMPARE(handoffFailureText(*english(), HandoffFailure::noService),
                 QStringLiteral("This build of Zelvo Player has no device service, so it can't receive accounts or "
                                "settings from another device."));
    }

    void accountNames()
    {
        HandoffPayload payload;
        // A name wins over its URL. Otherwise the host is shown, trimmed, lower-cased and without
        // port or path, whether or not a scheme is given: Provider.Example:8080/player_api.php
        // becomes provider.example. The unclosed bracket yields no host, yet its account keeps its
        // place, which is why two separators stand side by side in the expected string.
        payload.accounts = {account("Home", "http://ignored"), account("", "  Provider.Example:8080/player_api.php "),
                            account("", "https://tv.example/get.php"), account("", "http://[bad"),
                            account("", "HTTP://Upper.Example")};
        QCOMPARE(handoffAccountNames(payload),
                 QStringLiteral("Home • provider.example • tv.example •  • upper.example"));
        QCOMPARE(handoffAccountNames(HandoffPayload{}), QString());
    }

    void clock_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "0:00";
        // Time already past is held at zero, with no minus sign.
        QTest::newRow("past") << qint64(-5000) << "0:00";
        // Part seconds round up, so 0:00 appears only when no time is left; 599.2 s counts as 600
        // and shows 10:00.
        QTest::newRow("1 ms") << qint64(1) << "0:01";
        QTest::newRow("exact second") << qint64(1000) << "0:01";
        QTest::newRow("61 s") << qint64(61000) << "1:01";
        QTest::newRow("599.2 s") << qint64(599200) << "10:00";
        // Minutes run past 59, as there is no hours field.
        QTest::newRow("an hour") << qint64(3600000) << "60:00";
    }
    void clock()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(handoffClock(std::chrono::milliseconds(ms)), text);
    }
};

ZELVO_TEST_GUILESS_MAIN(HandoffTextsTest)

#include "tst_handofftexts.moc"
} // namespace tst_handofftexts
