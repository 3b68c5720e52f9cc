// The server form and the server list's texts as tables, without a network:
// the port on a type change, the local-network note, the found line, the
// form's signature, the connection it builds and the password it saves,
// how an edited server fills the form, and what a tile and a found row show.
#include "features/mediasources/mediasourceservice.h"
#include "support/testmain.h"
#include "ui/homemedia/servers/serverform.h"
#include "ui/homemedia/servers/serverscreen.h"

#include <QTest>

// Must stand at global scope and before its use: the tiles table has a column of this type, which
// QTest stores and fetches by its metatype.
Q_DECLARE_METATYPE(zelvo::MediaConnection)

namespace tst_serverform {

using namespace zelvo;

// The base for most cases: tests change only the fields they are about. The fixed name Box is what
// tiles() expects as every title.
MediaConnection server(MediaSourceType type, const QString &host, int port)
{
    MediaConnection c;
    c.id = QStringLiteral("s1");
    c.name = QStringLiteral("Box");
    c.type = type;
    c.host = host;
    c.port = port;
    return c;
}

// Turns a table's type text into the enum by comparing wire names. An unknown name ends as dlna,
// so a row has to spell the type exactly as wireName() does.
MediaSourceType typeOf(const QString &name)
{
    for (MediaSourceType type : {MediaSourceType::dlna, MediaSourceType::webdav, MediaSourceType::smb, MediaSourceType::ftp})
        if (wireName(type) == name)
            return type;
    return MediaSourceType::dlna;
}

// Each table test has a _data function that fills the rows, and the test of the same name runs
// once per row. The forms and connections are built anew in each test, so the order of tests does
// not matter. The underscore methods are called directly, without a window or a click.
class ServerFormTest : public QObject {
    Q_OBJECT

private slots:
    void typeChangeKeepsAChosenPort_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("expected");
        // 80 is the WebDAV default, so it counts as not chosen and gives way to 445 for SMB.
        QTest::newRow("default replaced") << "webdav" << "80" << "smb" << "445";
        // 8080 is not the default of the type being left, so it is taken as the user's own.
        QTest::newRow("own port kept") << "webdav" << "8080" << "smb" << "8080";
        QTest::newRow("empty filled") << "webdav" << "" << "smb" << "445";
        QTest::newRow("blanks count as empty") << "ftp" << "  " << "dlna" << "8200";
        // 445 is the default of SMB, but the form leaves FTP. Only the default of the type being
        // left is replaced, so the number stays.
        QTest::newRow("another type's default kept") << "ftp" << "445" << "webdav" << "445";
    }
    void typeChangeKeepsAChosenPort()
    {
        QFETCH(QString, from);
        QFETCH(QString, port);
        QFETCH(QString, to);
        QFETCH(QString, expected);
        ServerForm form;
        // The type goes first: choosing it may fill in a port, which setPort() then overwrites
        // with the row's text.
        form.chooseType(from);
        form.setPort(port);
        form.setShare(QStringLiteral("typed before"));
        form.chooseType(to);
        QCOMPARE(form.port(), expected);
        QCOMPARE(form.typeName(), to);
        // Hidden fields keep their text.
        QCOMPARE(form.share(), QStringLiteral("typed before"));
        // After a type change the form holds no test outcome, which reads as -1.
        QCOMPARE(form.testOutcome(), -1);
    }

    void lanNoteFollowsTheHost_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("local");
        for (const char *host : {"", "10.0.0.5", "192.168.1.4", "172.20.1.1", "169.254.3.3", "nas", "fd12::1", "fe80::1"})
            QTest::newRow(host) << QString::fromLatin1(host) << true;
        // Public addresses, one for each IP version.
        QTest::newRow("8.8.8.8") << "8.8.8.8" << false;
        QTest::newRow("2001:db8::1") << "2001:db8::1" << false;
    }
    void lanNoteFollowsTheHost()
    {
        QFETCH(QString, host);
        QFETCH(bool, local);
        ServerForm form;
        form.setHost(host);
        QCOMPARE(form.hostLocal(), local);
    }

    void describesWhatWasFound_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("secure");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        // DLNA shows the host alone; the port 8200 is left out.
        QTest::newRow("dlna") << "dlna" << 8200 << false << "" << "nas";
        // Port 80 is the default for http and is dropped, and a missing path is shown as a slash.
        QTest::newRow("webdav http 80") << "webdav" << 80 << false << "" << "http://nas/";
        QTest::newRow("webdav https 443") << "webdav" << 443 << true << "/dav" << "https://nas/dav";
        // 5006 is not the https default, so it stays in the address.
        QTest::newRow("webdav https 5006") << "webdav" << 5006 << true << "/dav" << "https://nas:5006/dav";
        // 443 is dropped only together with https. Over plain http it has to be shown, or the line
        // would point to port 80.
        QTest::newRow("webdav http 443") << "webdav" << 443 << false << "/" << "http://nas:443/";
        QTest::newRow("smb") << "smb" << 445 << false << "" << "nas · media";
        // FTP has no scheme in the line, but follows the same rule: 21 is dropped and 2121 in the
        // next row is kept.
        QTest::newRow("ftp 21") << "ftp" << 21 << false << "" << "nas/";
        QTest::newRow("ftp 2121") << "ftp" << 2121 << false << "/pub" << "nas:2121/pub";
    }
    void describesWhatWasFound()
    {
        QFETCH(QString, type);
        QFETCH(int, port);
        QFETCH(bool, secure);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        MediaConnection c = server(typeOf(type), QStringLiteral("nas"), port);
        c.secure = secure;
        // An empty column leaves basePath unset, so these rows test a missing path and not an
        // empty one.
        if (!path.isEmpty())
            c.basePath = path;
        if (c.type == MediaSourceType::smb)
            c.share = QStringLiteral("media");
        QCOMPARE(ServerForm::_describe(c), expected);
    }

    void signatureHasNineParts()
    {
        ServerForm form;
        form.chooseType(QStringLiteral("smb"));
        form.setHost(QStringLiteral(" nas "));
        form.setShare(QStringLiteral("media"));
        form.setUser(QStringLiteral("ali "));
        form.setDomain(QStringLiteral("WG"));
        // A control character as separator: it does not turn up in normal input, so the parts
        // cannot run into each other as they could with a comma.
        const QChar sep(1);
        // The order is type, host, port, path, share, user, password, domain, secure. Host and
        // user were typed with blanks and appear trimmed.
        const QString smb = QStringList {"smb", "nas", "445", "", "media", "ali", "", "WG", "false"}.join(sep);
        QCOMPARE(form._signature(), smb);
        // The name is not part of it; a hidden share is (the default port follows the type).
        form.setName(QStringLiteral("Cellar"));
        form.chooseType(QStringLiteral("webdav"));
        // The port went from 445 to 80 because it was still the SMB default, while share and
        // domain keep their SMB values although the type is now WebDAV.
        QCOMPARE(form._signature(), QStringList({"webdav", "nas", "80", "", "media", "ali", "", "WG", "false"}).join(sep));
        // The password counts only once typed, as typed.
        form.setPass(QStringLiteral(" pw "));
        // Switching to https leaves the port at 80 here; only the last part changes.
        form.setSecure(true);
        // The password keeps its blanks, unlike host and user, since a blank can be part of a
        // password.
        QCOMPARE(form._signature(), QStringList({"webdav", "nas", "80", "", "media", "ali", " pw ", "WG", "true"}).join(sep));
    }

    void buildsTheConnection()
    {
        ServerForm fresh;
        // An untouched form builds nothing. The dereferences below rely on the host having been
        // set.
        QCOMPARE(fresh._build(), std::nullopt);
        fresh.chooseType(QStringLiteral("webdav"));
        fresh.setHost(QStringLiteral(" nas "));
        // Text that is not a clean number still builds a usable port, here 80, which is also the
        // WebDAV default.
        fresh.setPort(QStringLiteral("80a"));
        fresh.setPath(QStringLiteral(" "));
        // The signature keeps a hidden share, but the built connection must not: WebDAV has none,
        // so it comes out unset.
        fresh.setShare(QStringLiteral("hidden"));
        fresh.setUser(QStringLiteral("ali"));
        const MediaConnection first = *fresh._build();
        QCOMPARE(first.port, 80);
        // Without a name the trimmed host takes its place.
        QCOMPARE(first.name, QStringLiteral("nas"));
        // A path of blanks counts as no path.
        QCOMPARE(first.basePath, std::nullopt);
        QCOMPARE(first.share, std::nullopt);
        QCOMPARE(first.username, QStringLiteral("ali"));
        QCOMPARE(first.reach, MediaReach::inside);
        // A new server gets a new id at every call until it is stored.
        QVERIFY(!first.id.isEmpty());
        // Two calls give two ids, so a caller that needs one identity must hold on to one built
        // connection.
        QVERIFY(fresh._build()->id != first.id);

        // An edited server keeps its id, password reference, outside
        // endpoint and reach; a scan's device description is never kept.
        MediaConnection saved = server(MediaSourceType::webdav, QStringLiteral("192.168.1.9"), 80);
        saved.secretRef = QStringLiteral("server_secret_s1");
        saved.outside = RemoteEndpoint {QStringLiteral("https://nas.example.net/dav/"), std::nullopt, {}};
        saved.reach = MediaReach::both;
        // Both device fields are set here to show that the form drops them.
        saved.descUrl = QStringLiteral("http://192.168.1.9:8200/rootDesc.xml");
        saved.udn = QStringLiteral("uuid:1");
        // One argument means editing a stored server. With nullopt first and the server second, as
        // further down, the same data is only a prefill for a new one.
        ServerForm edit(saved);
        const MediaConnection built = *edit._build();
        QCOMPARE(built.id, saved.id);
        QCOMPARE(built.secretRef, saved.secretRef);
        QCOMPARE(built.outside, saved.outside);
        QCOMPARE(built.reach, MediaReach::both);
        QCOMPARE(built.descUrl, std::nullopt);
        QCOMPARE(built.udn, std::nullopt);
        ServerForm found(std::nullopt, saved);
        QCOMPARE(found._build()->descUrl, std::nullopt);
        // A prefilled form must not take over the password reference or the outside endpoint,
        // since they belong to a stored server.
        QCOMPARE(found._build()->secretRef, QString());
        QCOMPARE(found._build()->outside, std::nullopt);
    }

    void fillsFromTheSource()
    {
        MediaConnection saved = server(MediaSourceType::webdav, QStringLiteral("nas"), 5006);
        saved.secretRef = QStringLiteral("server_secret_s1");
        ServerForm edit(saved);
        // The bullets only stand for a stored password; the form shows them because secretRef is
        // set. They are not the password and must not be saved as one.
        QCOMPARE(edit.pass(), QStringLiteral("••••••••"));
        // Open because 5006 differs from the WebDAV default, so the unusual port is visible at
        // once.
        QVERIFY(edit.advancedOpen());
        // None means leave the stored password as it is. An empty string, further down, means
        // delete it, so the two must not be mixed up.
        QCOMPARE(edit._passwordToSave(), std::nullopt);
        QVERIFY(!edit.passEdited());
        // A found server never shows the bullets, and starts folded.
        ServerForm prefilled(std::nullopt, saved);
        QCOMPARE(prefilled.pass(), QString());
        // Folded even with port 5006, which opens the section when editing.
        QVERIFY(!prefilled.advancedOpen());
        QVERIFY(!prefilled.editing());

        MediaConnection plain = server(MediaSourceType::webdav, QStringLiteral("nas"), 80);
        ServerForm closed(plain);
        QVERIFY(!closed.advancedOpen());
        plain.share = QStringLiteral("media");
        // A share alone opens the section too, although the port is the default and the type is
        // WebDAV.
        QVERIFY(ServerForm(plain).advancedOpen());

        // Clearing the field deletes the password; DLNA always does.
        edit.setPass(QString());
        QCOMPARE(edit._passwordToSave(), QString());
        edit.setPass(QStringLiteral("new"));
        QCOMPARE(edit._passwordToSave(), QStringLiteral("new"));
        edit.chooseType(QStringLiteral("dlna"));
        // The typed "new" is still in the field, but the type wins: DLNA has no sign-in, so the
        // password is deleted.
        QCOMPARE(edit._passwordToSave(), QString());
    }

    // Only a WebDAV sign-in that would go in the clear to an address outside
    // the home downloads first; SMB, FTP and the rest stream (the relay).
    void downloadHintOnlyWhereFilesDownloadFirst_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("secure");
        QTest::addColumn<bool>("hint");
        // The only row with the hint. It needs all of these at once: WebDAV, a public host, a user
        // name and no https. Most rows below take away just one of them.
        QTest::newRow("webdav, sign-in in the clear outside") << "webdav" << "203.0.113.7" << "ali" << false << true;
        QTest::newRow("webdav, sign-in over https") << "webdav" << "203.0.113.7" << "ali" << true << false;
        QTest::newRow("webdav, at home") << "webdav" << "192.168.1.9" << "ali" << false << false;
        // A name ending in .local counts as at home, like a private address.
        QTest::newRow("webdav, by name") << "webdav" << "nas.local" << "ali" << false << false;
        // A user name of blanks is no sign-in, so nothing would go in the clear.
        QTest::newRow("webdav, blank user") << "webdav" << "203.0.113.7" << " " << false << false;
        QTest::newRow("ftp, signed in") << "ftp" << "203.0.113.7" << "ali" << false << false;
        QTest::newRow("smb, signed in") << "smb" << "203.0.113.7" << "ali" << false << false;
        // An empty host is treated as local, as in the note test, so no hint shows while the form
        // is being filled.
        QTest::newRow("no host yet") << "webdav" << "" << "ali" << false << false;
    }
    void downloadHintOnlyWhereFilesDownloadFirst()
    {
        QFETCH(QString, type);
        QFETCH(QString, host);
        QFETCH(QString, user);
        QFETCH(bool, secure);
        QFETCH(bool, hint);
        ServerForm form;
        form.chooseType(type);
        form.setHost(host);
        form.setUser(user);
        form.setSecure(secure);
        // Without a hint the text is empty, not missing.
        QCOMPARE(form.downloadHint(),
                 hint ? QStringLiteral("Files from this server are downloaded before they play.") : QString());
    }

    void failureTexts()
    {
        // The language is picked by hand, so the expected texts do not depend on the system's
        // locale. The pointer has to stay in scope as long as the reference taken from it.
        const L10nPtr en = lookupAppLocalizations(QLocale(QLocale::English));
        const AppLocalizations &l10n = *en;
        // The text depends on both the failure and the type: a refused login names SMB here, as
        // the rights may be missing only for that service.
        QCOMPARE(ServerForm::_failureText(l10n, AutodetectFailure::badLogin, MediaSourceType::smb),
                 QStringLiteral("The user name or password was not accepted. Make sure this user may use SMB on this "
                                "device."));
        QCOMPARE(ServerForm::_failureText(l10n, AutodetectFailure::notFound, MediaSourceType::webdav),
                 QStringLiteral("No WebDAV found at this address."));
        const L10nPtr turkish = lookupAppLocalizations(QLocale(QLocale::Turkish));
        const AppLocalizations &tr = *turkish;
        // The Turkish text checks that the type name is also put into a translated sentence.
        QCOMPARE(ServerForm::_failureText(tr, AutodetectFailure::unreachable, MediaSourceType::ftp),
                 QStringLiteral("Sunucuya ulaşılamadı. Adres doğru mu, cihaz açık mı? Bu cihazda FTP açık olmayabilir."));
    }

    void tiles_data()
    {
        QTest::addColumn<MediaConnection>("server");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<bool>("note");
        MediaConnection both = server(MediaSourceType::webdav, QStringLiteral("192.168.1.9"), 80);
        both.outside = RemoteEndpoint {QStringLiteral("https://nas.example.net:5006/dav/"), std::nullopt, {}};
        both.reach = MediaReach::both;
        // With both ways in use the line shows the home address, and only the tag tells of the
        // outside one.
        QTest::newRow("reach both") << both << "cloud" << "WebDAV · 192.168.1.9" << "Home + Outside" << false;
        MediaConnection outside = both;
        outside.reach = MediaReach::outside;
        outside.username = QStringLiteral("ali");
        // Outside only: the line switches to the endpoint's address without its scheme, and the
        // icon changes. The user name brings no note, because that address is https.
        QTest::newRow("outside only") << outside << "public" << "WebDAV · nas.example.net:5006/dav/" << "Outside" << false;
        MediaConnection smb = server(MediaSourceType::smb, QStringLiteral("nas"), 445);
        smb.username = QStringLiteral("ali");
        QTest::newRow("smb") << smb << "folder_shared" << "SMB · nas" << "" << false;
        QTest::newRow("dlna") << server(MediaSourceType::dlna, QStringLiteral("10.0.0.2"), 8200) << "cast"
                              << "DLNA · 10.0.0.2" << "" << false;
        MediaConnection dav = server(MediaSourceType::webdav, QStringLiteral("nas"), 80);
        QTest::newRow("webdav without user") << dav << "cloud" << "WebDAV · nas" << "" << false;
        dav.username = QStringLiteral("ali");
        // A sign-in alone brings no note as long as the host is local.
        QTest::newRow("webdav with user") << dav << "cloud" << "WebDAV · nas" << "" << false;
        MediaConnection far = server(MediaSourceType::webdav, QStringLiteral("203.0.113.7"), 80);
        far.username = QStringLiteral("ali");
        // User name, public host and port 80 together bring the download note, the same case as
        // the form's hint.
        QTest::newRow("webdav with user, outside, http") << far << "cloud" << "WebDAV · 203.0.113.7" << "" << true;
        far.port = 443;
        // Only the port differs from the row above: 443 is enough to count as encrypted, without
        // setting the secure flag.
        QTest::newRow("webdav with user, outside, 443") << far << "cloud" << "WebDAV · 203.0.113.7" << "" << false;
        MediaConnection ftp = server(MediaSourceType::ftp, QStringLiteral("203.0.113.7"), 21);
        ftp.username = QStringLiteral("ali");
        // FTP gets no note even with a public host and a user name, as in the form.
        QTest::newRow("ftp with user") << ftp << "storage" << "FTP · 203.0.113.7" << "" << false;
    }
    void tiles()
    {
        // This local hides the helper function server() for the rest of the test.
        QFETCH(MediaConnection, server);
        QFETCH(QString, icon);
        QFETCH(QString, line);
        QFETCH(QString, tag);
        QFETCH(bool, note);
        const QVariantMap tile = ServerScreenState::_tile(server);
        QCOMPARE(tile.value("icon").toString(), icon);
        QCOMPARE(tile.value("line").toString(), line);
        QCOMPARE(tile.value("tag").toString(), tag);
        QCOMPARE(tile.value("downloadNote").toBool(), note);
        QCOMPARE(tile.value("title").toString(), QStringLiteral("Box"));
    }

    void namelessServers()
    {
        MediaConnection c = server(MediaSourceType::smb, QStringLiteral("192.168.1.9"), 445);
        // With the name cleared, the host stands in for it in both title and tooltip.
        c.name.clear();
        const QVariantMap tile = ServerScreenState::_tile(c);
        QCOMPARE(tile.value("title").toString(), QStringLiteral("192.168.1.9"));
        QCOMPARE(tile.value("tooltip").toString(), QStringLiteral("Options for 192.168.1.9"));
        // A private address may have an outside one; a public one has no entry.
        QVERIFY(tile.value("outsideEntry").toBool());
        c.host = QStringLiteral("203.0.113.7");
        // The host is already reachable from outside, so the tile offers no separate outside
        // address.
        QVERIFY(!ServerScreenState::_tile(c).value("outsideEntry").toBool());

        // Found rows: the host moves into the title when there is no name.
        QVariantMap row = ServerScreenState::_foundRow(c);
        QCOMPARE(row.value("title").toString(), QStringLiteral("203.0.113.7"));
        // With the host in the title, the line does not repeat it and keeps only the type and the
        // sign-in note.
        QCOMPARE(row.value("line").toString(), QStringLiteral("SMB — sign in"));
        c.name = QStringLiteral("NAS");
        row = ServerScreenState::_foundRow(c);
        // Once there is a name, the host moves back to the front of the line.
        QCOMPARE(row.value("line").toString(), QStringLiteral("203.0.113.7 · SMB — sign in"));
        QCOMPARE(row.value("actionIcon").toString(), QStringLiteral("sign_in"));
        c.type = MediaSourceType::dlna;
        row = ServerScreenState::_foundRow(c);
        // DLNA needs no sign-in, so the line is just the host and the action adds the server
        // directly.
        QCOMPARE(row.value("line").toString(), QStringLiteral("203.0.113.7"));
        QCOMPARE(row.value("actionLabel").toString(), QStringLiteral("Add server"));
    }
};

// Runs without a GUI application, so tests added here must not create windows or items.
ZELVO_TEST_GUILESS_MAIN(ServerFormTest)
#include "tst_serverform.moc"

} // namespace tst_serverform
