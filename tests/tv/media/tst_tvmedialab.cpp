// The television's discover and sign-in in a home network of namespaces
// (tests/support/homenet/lanlab): the NAS's smbd, vsftpd, Apache WebDAV and
// minidlna found by real scans, the adapter run in the client's namespace
// by a helper program whose lines are read here. One lab serves every case.
#include "support/homenet/labnas.h"
#include "support/testmain.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace tst_tvmedialab {

using namespace zelvo::test;

// The program's own records; log lines merged into the output are not.
QStringList records(const QString &output)
{
    static const QRegularExpression record(
        QStringLiteral("^(before|scan|after|failed|offers?\t|saved\t|signin\t|no offer|unknown step|error\t)"));
    return output.split(QLatin1Char('\n'), Qt::SkipEmptyParts).filter(record);
}

QString field(const QString &line, int index)
{
    return line.section(QLatin1Char('\t'), index, index);
}

// A record without its last field (an id made fresh by each run).
QString withoutId(const QString &line)
{
    if (line.startsWith(QLatin1String("offer\t")) || line.startsWith(QLatin1String("saved\t")))
        return line.section(QLatin1Char('\t'), 0, -2);
    return line;
}

class TvMediaLabTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const QString why = LanLab::unavailable();
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        QVERIFY(_dir.isValid());
        _lab = std::make_unique<LanLab>(QStringLiteral("ztv%1").arg(QCoreApplication::applicationPid()));
        const QString made = _lab->make();
        QVERIFY2(made.isEmpty(), qPrintable(made));
        _nas = std::make_unique<LabNas>(*_lab, _dir.path());
        const QString started = _nas->start();
        QVERIFY2(started.isEmpty(), qPrintable(started));
    }

    void cleanupTestCase()
    {
        _nas.reset();
        if (_lab)
            _lab->remove();
    }

    // Four scans in one run: the saved SMB server is not offered again, a
    // failed scan keeps the offers of the one before, an offer of an older
    // scan is saved anew as DLNA, and with everything saved nothing is left.
    void discoverOffersWhatIsNotSavedYet()
    {
        const Ran ran = _lab->runIn(QStringLiteral("cl"), QStringLiteral(ZELVO_TV_LAB_PROBE),
                                    {"save-smb", "discover", "fail-next", "discover", "add", "ftp", "discover",
                                     "add-first", "webdav", "add-all", "discover"},
                                    120000);
        QVERIFY2(ran.code == 0, qPrintable(ran.output));
        const QStringList lines = records(ran.output);
        QStringList shapes;
        for (const QString &line : lines)
            shapes.append(withoutId(line));
        const QString nas = QStringLiteral("\t192.168.77.20\t");
        // Each hook waits before it prints: out of place means not awaited.
        const QStringList expected {
            "saved\tsmb" + nas + "445\tTyped NAS",
            "before", "scan", "after",
            "offer\tdlna" + nas + "Lab NAS", "offer\tftp" + nas + "Lab NAS", "offer\twebdav" + nas + "Lab NAS",
            "offers\t3",
            "before", "scan", "after", "failed",
            // The first scan's FTP offer, still held after the failure.
            "saved\tftp" + nas + "21\tLab NAS",
            "before", "scan", "after",
            "offer\tdlna" + nas + "Lab NAS", "offer\twebdav" + nas + "Lab NAS",
            "offers\t2",
            // The first scan's WebDAV offer after a newer scan: a new DLNA server.
            "saved\tdlna" + nas + "8200\tLab NAS",
            "saved\tdlna" + nas + "8200\tLab NAS", "saved\twebdav" + nas + "5005\tLab NAS",
            "before", "scan", "after",
            "offers\t0",
        };
        QVERIFY2(shapes == expected, qPrintable(ran.output));

        const QString firstFtp = field(lines.at(5), 4), firstDav = field(lines.at(6), 4);
        QCOMPARE(field(lines.at(12), 5), firstFtp);
        const QString thirdDlna = field(lines.at(16), 4), thirdDav = field(lines.at(17), 4);
        QVERIFY(thirdDlna != field(lines.at(4), 4) && thirdDav != firstDav);
        const QString renewed = field(lines.at(19), 5);
        QVERIFY2(renewed != firstDav && renewed != thirdDlna && renewed != thirdDav, qPrintable(ran.output));
        // Saved under the offers' own ids.
        QCOMPARE(field(lines.at(20), 5), thirdDlna);
        QCOMPARE(field(lines.at(21), 5), thirdDav);
    }

    // smbd serves "media", "ro" and "public" (guests welcome) to alice.
    void signInOnTheNasSmbd()
    {
        const QString password = QString::fromUtf8(Samba::password);
        const Ran ran = _lab->runIn(QStringLiteral("cl"), QStringLiteral(ZELVO_TV_LAB_PROBE),
                                    {"discover", "signin", "", password, "public", "signin", Samba::user, password, "",
                                     "signin", Samba::user, password, "media"},
                                    60000);
        QVERIFY2(ran.code == 0, qPrintable(ran.output));
        const QStringList lines = records(ran.output).filter(QRegularExpression(QStringLiteral("^signin\t")));
        QVERIFY2(lines.size() == 3, qPrintable(ran.output));
        // A password without a user: signed in as the guest, nothing stored.
        QCOMPARE(lines.at(0).section(QLatin1Char('\t'), 1), "ok\t" + field(lines.at(0), 2) + "\tpublic\tnone");
        // No share: the user chooses one of the server's.
        QCOMPARE(field(lines.at(1), 1), QStringLiteral("chooseShare"));
        QStringList shares = field(lines.at(1), 2).split(QLatin1Char(','));
        shares.sort();
        QCOMPARE(shares, (QStringList {"media", "public", "ro"}));
        // The same offer with a share: saved again under its id, the password stored.
        QCOMPARE(lines.at(2).section(QLatin1Char('\t'), 1), "ok\t" + field(lines.at(0), 2) + "\tmedia\tsame");
    }

private:
    QTemporaryDir _dir;
    std::unique_ptr<LanLab> _lab;
    std::unique_ptr<LabNas> _nas;
};

ZELVO_TEST_GUILESS_MAIN(TvMediaLabTest)
#include "tst_tvmedialab.moc"

} // namespace tst_tvmedialab
