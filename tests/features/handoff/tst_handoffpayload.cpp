// The handoff payload: its JSON in the fixed member order, the decoder's
// errors in their order, what each field check drops, the portable
// settings whitelist, and the link and key checks.
#include "data/jsonfile.h"
#include "data/settings/subtitlestyle.h"
#include "features/handoff/handoffbuild.h"
#include "features/handoff/handoffcrypto.h"
#include "features/handoff/handoffpayload.h"
#include "features/handoff/portablesettings.h"
#include "support/testmain.h"

#include <QCborArray>
#include <QTest>


// Its own namespace: the files of a test folder compile together.
namespace tst_handoffpayload {

using namespace zelvo;

namespace {

// Sixteen characters that include '_' and '-', the two signs in which base64url differs from plain
// base64. linkAndChecks() shows that one character less or more is refused.
const QString kSid = QStringLiteral("AbCdEfGhIjKlMn_-");
// A fixed "now" is handed to the decoder, so the expiry rows give the same result whatever the
// real clock says.
const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);

// Turns a literal written with single quotes into a map, which spares the tests escaped quotes.
// The text itself can therefore hold no apostrophe, and the literal must be valid JSON because the
// decoded result is dereferenced unchecked.
QCborMap cborOf(const char *json)
{
    return JsonFile::decode(QByteArray(json).replace('\'', '"'))->toMap();
}

// A valid version-1 payload for kSid, expiring in 600 s, with extra members.
QByteArray payloadText(const QCborMap &members = {})
{
    // The three members the decoder insists on come first. With kNow at 1800000000, "exp" is
    // 1800000600, well inside the limit, so a test that adds members sees only their effect.
    QCborMap json;
    json.insert(QLatin1String("v"), 1);
    json.insert(QLatin1String("sid"), kSid);
    json.insert(QLatin1String("exp"), kNow.toSecsSinceEpoch() + 600);
    // Inserting an existing key replaces its value, so a caller could also override "v", "sid" or
    // "exp" here.
    for (auto it = members.cbegin(); it != members.cend(); ++it)
        json.insert(it.key(), it.value());
    return JsonFile::encode(json);
}

// Decodes with the matching clock and session, so the envelope checks pass and the outcome depends
// on the given members alone.
HandoffPayload decoded(const QCborMap &members)
{
    return HandoffPayload::decode(payloadText(members), kNow, kSid);
}

// Gives success and failure as one text: "decoded" or the name of the error. That lets a single
// table column expect either. Only the payload's own exception is caught, so another type would
// leave this function.
QString errorOf(const QByteArray &bytes, const QString &sid = kSid)
{
    try {
        HandoffPayload::decode(bytes, kNow, sid);
        return QStringLiteral("decoded");
    } catch (const HandoffPayloadException &e) {
        return handoffPayloadErrorName(e.error());
    }
}

// An account that passes the checks unless the arguments spoil it. The password has three states
// here: the default "pw", an empty text that is still written as a member, and an undefined value
// that leaves the member out.
QCborMap xtream(const QString &user, const QCborValue &password = QStringLiteral("pw"))
{
    QCborMap account = cborOf("{'kind':'xtream','name':'Home','url':'http://tv.example.com:8000'}");
    account.insert(QLatin1String("username"), user);
    // A default-constructed QCborValue is undefined, which is how a caller asks for an account
    // without a password member. An empty QString is defined and gets written.
    if (!password.isUndefined())
        account.insert(QLatin1String("password"), password);
    return account;
}

} // namespace

// Checks the payload from both ends: what encode() writes, and what decode() and the fromJson()
// readers accept, drop or refuse. Whole payloads fail with a named error, while a bad account,
// medium or setting is dropped and the rest still decodes. Most checks are table-driven, with the
// rows in the _data() slot that Qt Test runs before the slot of the same name.
class HandoffPayloadTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Members in their order; what encode writes decodes to the same payload.
    void jsonOrderAndRoundTrip()
    {
        HandoffPayload payload;
        payload.sid = kSid;
        payload.exp = kNow.toSecsSinceEpoch() + 600;
        payload.platform = QStringLiteral("desktop");
        payload.app = QStringLiteral("1.0.1+28");
        payload.device = QStringLiteral("tablet");
        // The spaces around the password are deliberate: they must survive both writing and
        // reading, unlike those around names and user names, which are trimmed.
        payload.accounts = {HandoffAccount{ProfileKind::xtream, "Home", "http://h:8000", "anna", " pw ", {}, {}},
                            HandoffAccount{ProfileKind::m3u, "List", "http://l/u.m3u", {}, {}, "http://l/g.xml", "UA/1"}};
        payload.active = 1;
        // Both settings are on the whitelist with allowed values. The decoder filters settings, so
        // any other entry would make the round trip below unequal.
        payload.settings = cborOf("{'theme':'light','sort_live':2}");
        // hideWatched is false because a missing member decodes to true. With true here, the round
        // trip could not tell a written value from the default.
        payload.adult = HandoffAdult{cborOf("{'salt':'00112233445566778899aabbccddeeff','hash':'ab','rounds':10000}"), false};
        payload.media = QList<HandoffMedia>{HandoffMedia{cborOf("{'id':'s1','type':'smb','host':'nas'}"), "p", {}}};
        const QCborMap json = payload.toJson();
        // Comparing the key lists is sensitive to order, so this fixes the sequence as well as the
        // set of members. The three fields platform, app and device are gathered under "from".
        QCOMPARE(json.keys(), (QList<QCborValue>{"v", "sid", "exp", "from", "accounts", "active", "settings", "adult", "media"}));
        QCOMPARE(JsonFile::encode(json.value(QLatin1String("from"))), QByteArray("{\"platform\":\"desktop\",\"app\":\"1.0.1+28\",\"device\":\"tablet\"}"));
        // Each kind writes only its own members: the xtream account has no "epg" or "ua", and the
        // m3u account has no "username" or "password".
        QCOMPARE(JsonFile::encode(json.value(QLatin1String("accounts"))),
                 QByteArray("[{\"kind\":\"xtream\",\"name\":\"Home\",\"url\":\"http://h:8000\",\"username\":\"anna\",\"password\":\" pw \"},"
                            "{\"kind\":\"m3u\",\"name\":\"List\",\"url\":\"http://l/u.m3u\",\"epg\":\"http://l/g.xml\",\"ua\":\"UA/1\"}]"));
        // The unset outside password is left out rather than written as null.
        QCOMPARE(JsonFile::encode(json.value(QLatin1String("media"))),
                 QByteArray("[{\"conn\":{\"id\":\"s1\",\"type\":\"smb\",\"host\":\"nas\"},\"password\":\"p\"}]"));
        QCOMPARE(HandoffPayload::decode(payload.encode(), kNow, kSid), payload);

        // With nothing but the session id set, the top-level members are all still written. Unset
        // "active", "adult" and "media" become null, while an unset device is left out of "from".
        HandoffPayload bare;
        bare.sid = kSid;
        QCOMPARE(bare.encode(), QByteArray("{\"v\":1,\"sid\":\"AbCdEfGhIjKlMn_-\",\"exp\":0,\"from\":{\"platform\":\"\",\"app\":\"\"},"
                                           "\"accounts\":[],\"active\":null,\"settings\":{},\"adult\":null,\"media\":null}"));
    }

    // invalid, then wrongSession, then expired (more than 60 s past).
    void errors_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("sid");
        QTest::addColumn<QString>("result");
        const qint64 now = kNow.toSecsSinceEpoch();
        // Builds the smallest payload by hand instead of through payloadText(), so that "exp" and
        // "v" can take a wrong type or value. The version defaults to 1, which keeps it from
        // causing the error in rows about something else.
        const auto with = [&](const char *sid, const QCborValue &exp, const QCborValue &v = 1) {
            QCborMap json;
            json.insert(QLatin1String("v"), v);
            json.insert(QLatin1String("sid"), QString::fromLatin1(sid));
            json.insert(QLatin1String("exp"), exp);
            return JsonFile::encode(json);
        };
        QTest::newRow("59 s past") << with("AbCdEfGhIjKlMn_-", now - 59) << kSid << "decoded";
        // Exactly 60 seconds past still decodes, and the row below with 61 is the first to be
        // expired.
        QTest::newRow("60 s past") << with("AbCdEfGhIjKlMn_-", now - 60) << kSid << "decoded";
        QTest::newRow("61 s past") << with("AbCdEfGhIjKlMn_-", now - 61) << kSid << "expired";
        // Wrong on two counts: an hour past its expiry and for another session. The session error
        // must win, which shows that it is checked before the expiry.
        QTest::newRow("other session, expired") << with("AbCdEfGhIjKlMn_-", now - 3600) << "ZZZZZZZZZZZZZZZZ" << "wrongSession";
        QTest::newRow("v 2") << with("AbCdEfGhIjKlMn_-", now, 2) << kSid << "invalid";
        QTest::newRow("exp as text") << with("AbCdEfGhIjKlMn_-", QStringLiteral("1800000000")) << kSid << "invalid";
        // The number lies half a second after kNow, so it is not expired. It is refused because it
        // is not a whole number.
        QTest::newRow("exp with a fraction") << with("AbCdEfGhIjKlMn_-", 1800000000.5) << kSid << "invalid";
        QTest::newRow("sid a number") << QByteArray("{\"v\":1,\"sid\":7,\"exp\":1800000000}") << kSid << "invalid";
        QTest::newRow("an array") << QByteArray("[1]") << kSid << "invalid";
        QTest::newRow("not JSON") << QByteArray("{\"v\":1,") << kSid << "invalid";
        // The byte 0xC3 opens a two-byte UTF-8 sequence, but a quote follows it. "exp" is also
        // long past here, yet the result is still "invalid", the error that comes first.
        QTest::newRow("not UTF-8") << QByteArray("{\"v\":1,\"sid\":\"\xc3\",\"exp\":1}") << kSid << "invalid";
    }

    void errors()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, sid);
        QFETCH(QString, result);
        QCOMPARE(errorOf(bytes, sid), result);
    }

    // Refused accounts are skipped and "active" follows its account.
    void accountsAndActive_data()
    {
        // The index is held as a raw CBOR value so that a row can also pass text.
        QTest::addColumn<QCborValue>("active");
        QTest::addColumn<int>("expected"); // -1: none
        // The sender's index counts the refused account too. Position 2 is "bob", who moves to
        // position 1 once the account before "anna" is dropped.
        QTest::newRow("2 of [bad, good, good]") << QCborValue(2) << 1;
        // The active account itself is refused, so none is active. The index must not slide on to
        // "anna", who takes position 0.
        QTest::newRow("the refused first") << QCborValue(0) << -1;
        QTest::newRow("past the end") << QCborValue(3) << -1;
        QTest::newRow("as text") << QCborValue(QStringLiteral("1")) << -1;
    }

    void accountsAndActive()
    {
        QFETCH(QCborValue, active);
        QFETCH(int, expected);
        QCborMap members;
        // The first account has no password member and is refused, which leaves "anna" and "bob"
        // in their order.
        members.insert(QLatin1String("accounts"),
                       QCborArray{xtream(QStringLiteral("anna"), QCborValue()), xtream(QStringLiteral("anna")),
                                  xtream(QStringLiteral("bob"))});
        members.insert(QLatin1String("active"), active);
        const HandoffPayload payload = decoded(members);
        QCOMPARE(payload.accounts.size(), 2);
        QCOMPARE(payload.accounts.at(1).username, QStringLiteral("bob"));
        // The table uses -1 because its column is a plain int. It stands for an empty optional
        // here.
        QCOMPARE(payload.active, expected < 0 ? std::nullopt : std::optional<int>(expected));
    }

    void accountChecks_data()
    {
        QTest::addColumn<QCborMap>("account");
        QTest::addColumn<bool>("kept");
        // The name expected after reading. It is compared only for accounts that are kept, so
        // refused rows leave it empty.
        QTest::addColumn<QString>("name");
        QTest::newRow("no password") << xtream(QStringLiteral("anna"), QCborValue()) << false << "";
        // An empty password is accepted, but the missing one in the row above is not: the member
        // has to be there.
        QTest::newRow("empty password") << xtream(QStringLiteral("anna"), QString()) << true << "Home";
        QTest::newRow("password of 513") << xtream(QStringLiteral("anna"), QString(513, u'p')) << false << "";
        // The user name is trimmed before it is tested for being empty, so three spaces count as
        // no user.
        QTest::newRow("user of spaces") << xtream(QStringLiteral("   ")) << false << "";
        QCborMap longUrl = xtream(QStringLiteral("anna"));
        longUrl.insert(QLatin1String("url"), QStringLiteral("http://h/") + QString(4088, u'a'));
        QTest::newRow("url of 4097") << longUrl << false << "";
        QCborMap longName = xtream(QStringLiteral("anna"));
        longName.insert(QLatin1String("name"), QString(201, u'n'));
        // A name that is too long costs only the name: the account stays and the name comes back
        // empty. A URL or password that is too long refuses the account.
        QTest::newRow("name of 201") << longName << true << "";
        QCborMap trimmed = xtream(QStringLiteral(" anna "));
        trimmed.insert(QLatin1String("name"), QStringLiteral("  Home  "));
        QTest::newRow("trimmed name and user") << trimmed << true << "Home";
        QTest::newRow("no url") << cborOf("{'kind':'m3u','name':'L'}") << false << "";
        QTest::newRow("other kind") << cborOf("{'kind':'stalker','url':'http://h'}") << false << "";
        // A playlist needs no name and no login. The spaces around the URL and the "ua" text are
        // there to be trimmed, and the guide of spaces must come back as none.
        QTest::newRow("playlist") << cborOf("{'kind':'m3u','url':' http://h/l.m3u ','epg':'   ','ua':' UA '}") << true << "";
    }

    void accountChecks()
    {
        QFETCH(QCborMap, account);
        QFETCH(bool, kept);
        QFETCH(QString, name);
        const std::optional<HandoffAccount> read = HandoffAccount::fromJson(account);
        QCOMPARE(read.has_value(), kept);
        // A refused account has no fields to compare, and reading the empty optional further on
        // would be undefined behaviour.
        if (!read)
            return;
        QCOMPARE(read->name, name);
        if (read->kind == ProfileKind::xtream) {
            // Holds for the row with " anna " as well, which proves that the user name is trimmed.
            QCOMPARE(read->username, QStringLiteral("anna"));
        } else {
            QCOMPARE(read->url, QStringLiteral("http://h/l.m3u"));
            QCOMPARE(read->epg, std::nullopt); // only spaces: no guide
            QCOMPARE(read->ua, std::optional<QString>(QStringLiteral("UA")));
            QVERIFY(read->username.isEmpty() && read->password.isEmpty());
        }
    }

    void fromMediaAndAdult()
    {
        // Mixes good and bad values in one payload to show that they are judged separately: a bad
        // one is lost without taking its neighbours along or failing the decode.
        const QCborMap members = cborOf(
            "{'from':{'platform':'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa','app':'2.0','device':'watch'},"
            "'media':[{'conn':{'type':'smb'}},{'conn':{'type':'webdav','host':'nas','port':8080},'password':5,"
            "'outsidePassword':'o'},7],"
            "'adult':{'pin':{'salt':'00','hash':'11','rounds':'10000'}}}");
        const HandoffPayload payload = decoded(members);
        QCOMPARE(payload.platform, QString()); // 33 characters
        QCOMPARE(payload.app, QStringLiteral("2.0"));
        QCOMPARE(payload.device, std::nullopt);
        // Of the three entries only the second stays. The connection with nothing but a type and
        // the bare number 7 are dropped.
        QCOMPARE(payload.media->size(), 1);
        QCOMPARE(payload.media->at(0).conn.value(QLatin1String("port")).toInteger(), 8080);
        // A password that is a number is treated as none, and its entry is kept all the same.
        QCOMPARE(payload.media->at(0).password, std::nullopt);
        QCOMPARE(payload.media->at(0).outsidePassword, std::optional<QString>(QStringLiteral("o")));
        QVERIFY(payload.adult);
        // The "adult" object survives a PIN that cannot be read, so its other setting still
        // counts.
        QCOMPARE(payload.adult->pin, std::nullopt); // rounds as text
        QCOMPARE(payload.adult->hideWatched, true);
        // A missing list and an empty one stay distinct: no "media" member gives an empty
        // optional, while "[]" gives a list of size 0.
        QCOMPARE(decoded({}).media, std::nullopt);
        QCOMPARE(decoded({}).adult, std::nullopt);
        QCOMPARE(decoded(cborOf("{'media':[]}")).media->size(), 0);
    }

    // Only a real boolean false switches the hiding off. Missing, null or mistyped values fall
    // back to true.
    void hideWatched_data()
    {
        QTest::addColumn<QCborMap>("adult");
        QTest::addColumn<bool>("hide");
        QTest::newRow("missing") << QCborMap() << true;
        QTest::newRow("null") << cborOf("{'hideWatched':null}") << true;
        QTest::newRow("text") << cborOf("{'hideWatched':'false'}") << true;
        QTest::newRow("false") << cborOf("{'hideWatched':false}") << false;
    }

    void hideWatched()
    {
        QFETCH(QCborMap, adult);
        QFETCH(bool, hide);
        QCOMPARE(HandoffAdult::fromJson(adult)->hideWatched, hide);
    }

    // Of a mixed object only the theme and the "sort_" value 4 stay, in
    // decoding as in the filter itself.
    void settingsWhitelist()
    {
        // Apart from the two that stay, the entries fail for different reasons: a key not on the
        // list, a capital in the section name, a match value of 3, a hyphen in the key text, no
        // section after "sort_", and text in place of a boolean.
        const QCborMap mixed = cborOf(
            "{'theme':'dark','backdrop':'image','sort_live':4,'sort_Live':1,'matchFilter_movie':3,"
            "'omdbKey':'abc-123','unknownKey':true,'sort_':1,'onlyMatch_series':'yes'}");
        QCborMap members;
        members.insert(QLatin1String("settings"), mixed);
        QCOMPARE(decoded(members).settings, cborOf("{'theme':'dark','sort_live':4}"));
        // Input that is not an object gives an empty map rather than an error.
        QCOMPARE(portableSettings(QCborArray{1}), QCborMap());
    }

    void settingChecks_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QCborValue>("value");
        QTest::addColumn<QCborValue>("kept"); // undefined: dropped
        // Undefined marks a row whose setting must vanish, as it cannot be mistaken for a real
        // value that is kept.
        const QCborValue dropped;
        QTest::newRow("theme light") << "theme" << QCborValue("light") << QCborValue("light");
        QTest::newRow("theme unknown") << "theme" << QCborValue("neon") << dropped;
        QTest::newRow("bool as number") << "autoPlayNext" << QCborValue(1) << dropped;
        QTest::newRow("bool") << "mergeChannels" << QCborValue(false) << QCborValue(false);
        QTest::newRow("source") << "onlineSubSource" << QCborValue("subsource") << QCborValue("subsource");
        QTest::newRow("encoding") << "subEncoding" << QCborValue("koi8-r") << QCborValue("koi8-r");
        QTest::newRow("encoding unknown") << "subEncoding" << QCborValue("utf-16") << dropped;
        QTest::newRow("omdb 64") << "omdbKey" << QCborValue(QString(64, u'a')) << QCborValue(QString(64, u'a'));
        QTest::newRow("omdb 65") << "omdbKey" << QCborValue(QString(65, u'a')) << dropped;
        // The empty text is a valid value and is kept, so it can be told from a setting that is
        // absent.
        QTest::newRow("omdb empty") << "omdbKey" << QCborValue("") << QCborValue("");
        QTest::newRow("sort 5") << "sort_movie" << QCborValue(5) << dropped;
        QTest::newRow("sort -1") << "sort_movie" << QCborValue(-1) << dropped;
        // The integer 4 is allowed, as settingsWhitelist() shows. The same value held as a double
        // is not, so the type is checked as well as the range.
        QTest::newRow("sort 4.0") << "sort_movie" << QCborValue(4.0) << dropped;
        QTest::newRow("match 2") << "matchFilter_series" << QCborValue(2) << QCborValue(2);
        QTest::newRow("only match") << "onlyMatch_live" << QCborValue(true) << QCborValue(true);
        // The value is a proper boolean, so it is the section name of 21 characters that gets the
        // entry dropped.
        QTest::newRow("section of 21") << (QStringLiteral("onlyMatch_") + QString(21, u'a')) << QCborValue(true) << dropped;
        // The style is passed through its own type: the unknown "extra" disappears and the members
        // not given are filled with their defaults. The expected value is built the same way, from
        // a default style with bold set.
        QTest::newRow("style read back") << "subtitleStyle" << QCborValue(cborOf("{'bold':true,'extra':1}"))
                                         << QCborValue(SubtitleStyle().copyWith({}, {}, {}, {}, {}, true).toJson());
        QTest::newRow("style not an object") << "subtitleStyle" << QCborValue("big") << dropped;
        // Duplicates in a list collapse to the first one, so tr, tr, en becomes tr, en. The
        // members not given are written with their defaults.
        QTest::newRow("languages read back") << "langPrefs" << QCborValue(cborOf("{'sr':['tr','tr','en']}"))
                                             << QCborValue(cborOf("{'ab':[],'aw':[],'nat':true,'sr':['tr','en']}"));
    }

    void settingChecks()
    {
        QFETCH(QString, key);
        QFETCH(QCborValue, value);
        QFETCH(QCborValue, kept);
        QCborMap one;
        one.insert(key, value);
        const QCborMap result = portableSettings(one);
        if (kept.isUndefined()) {
            // The input had a single entry, so a dropped one must leave the map empty. The message
            // prints whatever was kept.
            QVERIFY2(result.isEmpty(), JsonFile::encode(result).constData());
        } else {
            // The encoded texts are compared, so the order of members inside a style or language
            // object counts too.
            QCOMPARE(JsonFile::encode(result.value(key)), JsonFile::encode(kept));
        }
    }

    void linkAndChecks()
    {
        const QString pub = HandoffKeyPair::generate().publicB64u();
        // The session id and the public key follow the '#'. Browsers do not send that part of an
        // address to the site's server.
        QCOMPARE(handoffLink(kSid, pub), QStringLiteral("https://") + handoffSiteHost() + QStringLiteral("/tv#1.") + kSid + u'.' + pub);
        QVERIFY(validHandoffSid(kSid));
        QVERIFY(!validHandoffSid(kSid.left(15)));
        QVERIFY(!validHandoffSid(kSid + u'A'));
        // The length of 16 is right here. Only the '+' and '/' of plain base64 make it fail.
        QVERIFY(!validHandoffSid(QStringLiteral("AbCdEfGhIjKlMn+/")));
        QVERIFY(!validHandoffSid(std::nullopt));
        QVERIFY(validHandoffPub(pub));
        QVERIFY(!validHandoffPub(pub.left(42)));
        QVERIFY(!validHandoffPub(pub + u'A'));
        // Two characters are swapped for two others, so the length stays the same and only the
        // alphabet is wrong.
        QVERIFY(!validHandoffPub(QString(pub).replace(3, 2, QStringLiteral("+/"))));
        QVERIFY(!validHandoffPub(std::nullopt));
    }

    void valuesAndTextForms()
    {
        QCOMPARE((HandoffTarget{QStringLiteral("s"), QStringLiteral("p")}), (HandoffTarget{QStringLiteral("s"), QStringLiteral("p")}));
        // The session ids are equal, so the difference in the second member alone must make the
        // targets unequal.
        QVERIFY(!(HandoffTarget{QStringLiteral("s"), QStringLiteral("p")} == HandoffTarget{QStringLiteral("s"), QStringLiteral("q")}));
        // The text form names the session id but leaves out the second member.
        QCOMPARE((HandoffTarget{kSid, QStringLiteral("p")}).toString(), QStringLiteral("HandoffTarget(") + kSid + u')');
        QCOMPARE(HandoffPayloadException(HandoffPayloadError::wrongSession).toString(),
                 QStringLiteral("HandoffPayloadException(wrongSession)"));
        // The profile carries a user name and password that a playlist has no use for.
        // fromProfile() must leave them behind, so they are not handed over.
        const Profile m3u(QStringLiteral("m1"), QStringLiteral("L"), QStringLiteral("http://l"), QStringLiteral("u"),
                          QStringLiteral("p"), ProfileKind::m3u, QStringLiteral("http://g"), QStringLiteral("UA"));
        QCOMPARE(HandoffAccount::fromProfile(m3u),
                 (HandoffAccount{ProfileKind::m3u, "L", "http://l", {}, {}, QStringLiteral("http://g"), QStringLiteral("UA")}));
        // The reverse case: a guide and a "ua" text are set on an xtream profile, and the account
        // must come out without them.
        const Profile server(QStringLiteral("x1"), QStringLiteral("S"), QStringLiteral("http://s"), QStringLiteral("u"),
                             QStringLiteral("p"), ProfileKind::xtream, QStringLiteral("http://g"), QStringLiteral("UA"));
        QCOMPARE(HandoffAccount::fromProfile(server), (HandoffAccount{ProfileKind::xtream, "S", "http://s", "u", "p", {}, {}}));
    }
};

// The class is declared in a .cpp file with Q_OBJECT, so the moc output has to be included after
// it, as the next line does.
ZELVO_TEST_GUILESS_MAIN(HandoffPayloadTest)

#include "tst_handoffpayload.moc"
} // namespace tst_handoffpayload
