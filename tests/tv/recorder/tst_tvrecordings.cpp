/*
 * Checks how recordings are written as JSON and read back, how channel and part names are formed,
 * what loading does to files already in the recordings folder, and which places are offered to
 * record to. The codec and naming tests work mostly on plain values. The load and target tests lay
 * out files or volumes in temporary folders first, then run a recorder taken from a RecorderScope
 * and look at both its list and the disk. They await load() or loadTargets() before checking
 * anything, because the results count only once that call is done.
 */
#include "recorderkit.h"
#include "features/adult/adultlock.h"
#include "support/homenet/awaited.h"
#include "support/testenv.h"
#include "support/testmain.h"
#include "tv/storage/scriptedstorage.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace tst_tvrecordings {

using namespace zelvo;
using namespace zelvo::test;

// A finished recording with one part, 300000 ms or five minutes long. Its start is 18:05 UTC on 7
// March 2025, which matches the 21.05 in the part's name at UTC+3. Tests copy it and change only
// the fields they are about.
TvRecording sample()
{
    TvRecording r;
    r.id = QStringLiteral("1741370700000");
    r.channel = QStringLiteral("Kanal D");
    r.started = 1741370700000;
    r.ended = 1741371000000;
    r.target = QStringLiteral("tv");
    r.folder = QStringLiteral("Zelvo Player Kayıtlar/Kanal D");
    r.parts = {TvRecordingPart {QStringLiteral("Kanal D 2025-03-07 21.05.ts"), QStringLiteral("/x/a.ts"), true}};
    return r;
}

class TvRecordingsTest : public QObject {
    Q_OBJECT
private slots:
    void encodeKeysInOrder()
    {
        TvRecording recording = sample();
        // Clearing the end is what turns this copy into a running recording. It also sets
        // channelKey and adult, which the plain sample leaves unset, so the expected text shows
        // both forms.
        TvRecording running = sample();
        running.id = QStringLiteral("2");
        running.ended.reset();
        running.channelKey = QStringLiteral("live:7");
        running.adult = true;
        running.outside = true;
        running.targetName = QStringLiteral("NAS");
        running.target = QStringLiteral("nas1");
        running.parts = {TvRecordingPart {QStringLiteral("p.ts"), std::nullopt, false}};
        // A clip that failed and has no parts, to show further down that failed alone does not
        // decide the state.
        TvRecording clip = sample();
        clip.id = QStringLiteral("clip-3");
        clip.clipSeconds = 30;
        clip.parts.clear();
        clip.failed = true;
        // The whole text is compared, so a changed key order fails too. channelKey, adult and clip
        // are written only when set. An open end and a part without a local path are written as
        // null, and targetName and outside appear even when empty or false.
        QCOMPARE(QString::fromUtf8(encodeRecordings({recording, running, clip})),
                 QStringLiteral(
                     R"([{"id":"1741370700000","channel":"Kanal D","started":1741370700000,"ended":1741371000000,)"
                     R"("target":"tv","targetName":"","outside":false,"folder":"Zelvo Player Kayıtlar/Kanal D",)"
                     R"("parts":[{"name":"Kanal D 2025-03-07 21.05.ts","local":"/x/a.ts","up":true}],"failed":false},)"
                     R"({"id":"2","channel":"Kanal D","channelKey":"live:7","adult":true,"started":1741370700000,)"
                     R"("ended":null,"target":"nas1","targetName":"NAS","outside":true,"folder":"Zelvo Player Kayıtlar/Kanal D",)"
                     R"("parts":[{"name":"p.ts","local":null,"up":false}],"failed":false},)"
                     R"({"id":"clip-3","channel":"Kanal D","started":1741370700000,"ended":1741371000000,)"
                     R"("target":"tv","targetName":"","outside":false,"folder":"Zelvo Player Kayıtlar/Kanal D",)"
                     R"("parts":[],"failed":true,"clip":30}])"));
        bool ok = false;
        const QList<TvRecording> back = decodeRecordings(encodeRecordings({recording, running, clip}), &ok);
        QVERIFY(ok);
        QCOMPARE(back.size(), 3);
        QCOMPARE(back.at(1).channelKey, QStringLiteral("live:7"));
        QVERIFY(back.at(1).adult && !back.at(1).ended);
        QCOMPARE(back.at(2).clipSeconds, 30);
        // No key in the text holds the state; it is worked out from the other fields after
        // reading. The missing end makes the second entry count as recording, while the clip reads
        // as done in spite of its failed flag.
        QCOMPARE(back.at(1).state(), TvRecordingState::recording);
        QCOMPARE(back.at(0).state(), TvRecordingState::done);
        QCOMPARE(back.at(2).state(), TvRecordingState::done); // no parts
    }

    // Each row: one entry's text; kept or dropped; what it reads as.
    void lenientRows_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QString>("reads"); // targetName|ended|clip|adult|outside|parts|local of part 0
        // The keys the kept rows have in common, without the surrounding braces, so that a row can
        // append its own keys before the object is closed.
        const QString base = QStringLiteral(R"("id":"1","channel":"c","target":"tv","folder":"f","started":5)");
        // The extra text must be empty or begin with a comma, since it is joined straight onto the
        // base keys.
        const auto row = [&](const char *name, const QString &more, bool kept, const char *reads) {
            QTest::newRow(name) << (u'{' + base + more + u'}') << kept << QString::fromLatin1(reads);
        };
        row("bare", QString(), true, "|-|-|0|0|0|-");
        // A null in an optional key reads the same as a missing key, so the expected text equals
        // that of the bare row.
        row("nulls", QStringLiteral(R"(,"targetName":null,"ended":null,"clip":null,"parts":null,"channelKey":null)"),
            true, "|-|-|0|0|0|-");
        // Only a JSON true sets a flag; 1 and "true" leave adult and outside at 0 and do not cost
        // the entry. The failed value is not part of the compared text, so for it the row shows
        // only that the entry is kept.
        row("flags only when true", QStringLiteral(R"(,"adult":1,"outside":"true","failed":"yes")"), true,
            "|-|-|0|0|0|-");
        row("a part without local", QStringLiteral(R"(,"parts":[{"name":"a.ts","up":true}])"), true, "|-|-|0|0|1|-");
        row("full", QStringLiteral(R"(,"targetName":"T","ended":9,"clip":4,"adult":true,"outside":true,)"
                                   R"("parts":[{"name":"a.ts","local":"/l","up":false}])"),
            true, "T|9|4|1|1|1|/l");
        // Written out in full because the base keys already contain an id.
        QTest::newRow("no id") << QStringLiteral(R"({"channel":"c","target":"tv","folder":"f","started":5})") << false << "";
        // The base already has a numeric started, so the object now holds the key twice. The row
        // works because the later value wins on parsing; the same goes for the id in the next row.
        row("started as text", QStringLiteral(R"(,"started":"5")"), false, "");
        row("id as a number", QStringLiteral(R"(,"id":1)"), false, "");
        // One broken part drops the whole entry, not just that part.
        row("a part without name", QStringLiteral(R"(,"parts":[{"local":"/l"}])"), false, "");
        // Optional keys may be absent or null, but a value of the wrong type drops the entry, here
        // and in the channelKey row.
        row("ended as text", QStringLiteral(R"(,"ended":"9")"), false, "");
        row("channelKey as a number", QStringLiteral(R"(,"channelKey":3)"), false, "");
    }
    void lenientRows()
    {
        QFETCH(QString, entry);
        QFETCH(bool, kept);
        // A good entry beside it always stays.
        const QString good = QStringLiteral(R"({"id":"g","channel":"c","target":"tv","folder":"f","started":1})");
        bool ok = false;
        // The tested entry goes first and the good one second, so the good one is last whether or
        // not the first survives. The reading as a whole still reports ok when an entry is
        // dropped.
        const QList<TvRecording> read = decodeRecordings((u'[' + entry + u',' + good + u']').toUtf8(), &ok);
        QVERIFY(ok);
        QCOMPARE(read.size(), kept ? 2 : 1);
        QCOMPARE(read.last().id, QStringLiteral("g"));
        if (!kept)
            return;
        const TvRecording &r = read.first();
        // Generic because ended and clipSeconds go through the same conversion; an unset value
        // becomes "-", which keeps it apart from a real 0.
        const auto opt = [](const auto &v) { return v ? QString::number(*v) : QStringLiteral("-"); };
        // Folds the fields into one string in the order given at the column, so a row states its
        // whole expectation in one literal. The row "full" gives "T|9|4|1|1|1|/l".
        const QString reads = QStringList {r.targetName, opt(r.ended), opt(r.clipSeconds), QString::number(r.adult),
                                           QString::number(r.outside), QString::number(r.parts.size()),
                                           r.parts.isEmpty() ? QStringLiteral("-") : r.parts.first().local.value_or(QStringLiteral("-"))}
                                  .join(u'|');
        QTEST(reads, "reads");
    }

    void names_data()
    {
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("safe");
        QTest::newRow("plain") << "Kanal D" << "Kanal D";
        // The trailing "*?" leaves no spaces behind: "a/b:c*?" has five characters that could turn
        // into blanks or letters' gaps, yet the result ends at "c".
        QTest::newRow("separators become spaces") << "a/b:c*?" << "a b c";
        QTest::newRow("nothing left") << "?*/" << "Kanal";
        QTest::newRow("empty") << "" << "Kanal";
        QTest::newRow("dot") << "." << "Kanal";
        // The blanks around the dots do not save the name: " .. " is treated like "..", which as a
        // folder name would mean the parent folder. Dots between other characters are harmless and
        // stay.
        QTest::newRow("dot dot") << " .. " << "Kanal";
        QTest::newRow("dots inside stay") << "a..b" << "a..b";
    }
    void names()
    {
        QFETCH(QString, channel);
        QTEST(recordingChannelName(channel), "safe");
    }

    void partNames()
    {
        // The 42 seconds do not show up in the name, which stops at the minute. Part 1 carries no
        // number; from part 2 on, the number goes before the extension.
        const QDateTime start(QDate(2025, 3, 7), QTime(21, 5, 42));
        QCOMPARE(TvRecorder::partName(QStringLiteral("Kanal D"), start, 1), QStringLiteral("Kanal D 2025-03-07 21.05.ts"));
        QCOMPARE(TvRecorder::partName(QStringLiteral("Kanal D"), start, 2),
                 QStringLiteral("Kanal D 2025-03-07 21.05 (2).ts"));
        QTemporaryDir dir;
        // The folder name has a dot on purpose: the extension must be looked for in the file name
        // only. A free path comes back unchanged, and with both "x.ts" and "x (2).ts" taken the
        // next one is "x (3).ts".
        const QString path = dir.filePath(QStringLiteral("a.b/x.ts"));
        QCOMPARE(TvRecorder::uniquePath(path), path);
        QVERIFY(putFile(path, "1"));
        QVERIFY(putFile(dir.filePath(QStringLiteral("a.b/x (2).ts")), "1"));
        QCOMPARE(TvRecorder::uniquePath(path), dir.filePath(QStringLiteral("a.b/x (3).ts")));
        // Without an extension the number goes at the end. Splitting at the last dot of the whole
        // path would cut inside "a.b" instead.
        const QString bare = dir.filePath(QStringLiteral("a.b/noext"));
        QVERIFY(putFile(bare, "1"));
        QCOMPARE(TvRecorder::uniquePath(bare), bare + QStringLiteral(" (2)"));
    }

    // The load: open recordings end, failures clear, orphans in "buffer"
    // and the work folder go while waiting parts stay, "shift" goes.
    void loadReconciles()
    {
        SupportDir support;
        RecorderScope scope;
        ScriptedStorage storage;
        const QString rec = support.file(QStringLiteral("recordings"));
        // The one file that the saved list names as a part's local path, which is why it outlives
        // the sweep that removes orphan.ts.
        const QString waiting = rec + QStringLiteral("/100-1.ts");
        QVERIFY(putFile(waiting, "part"));
        QVERIFY(putFile(rec + QStringLiteral("/orphan.ts"), "x"));
        QVERIFY(putFile(rec + QStringLiteral("/buffer/seg.ts"), "x"));
        QVERIFY(putFile(rec + QStringLiteral("/notes.txt"), "x"));
        QVERIFY(putFile(rec + QStringLiteral("/shift/1/a.ts"), "x"));
        // The entry is open, marked failed and adult, and has a part with up false, so a single
        // load has to deal with all of these at once.
        QVERIFY(putFile(rec + QStringLiteral("/recordings.json"),
                          QStringLiteral(R"([{"id":"100","channel":"Gece","adult":true,"started":100,"ended":null,)"
                                         R"("target":"nas","targetName":"NAS","outside":false,"folder":"Zelvo Player Kayıtlar/Gece",)"
                                         R"("parts":[{"name":"Gece 1.ts","local":"%1","up":false}],"failed":true}])")
                              .arg(waiting)
                              .toUtf8()));
        TvRecorder &recorder = scope.recorder();
        // Set before load(), which stamps the open recording with this time: the end becomes 5000,
        // after its start at 100.
        recorder.now = [] { return QDateTime::fromMSecsSinceEpoch(5000); };
        recorder.pumpDelayMs = 50;
        // The spy has to exist before load(), or an event sent while loading would be missed. It
        // catches all recorder events, not just failures, so the count of 1 also rules out others.
        QSignalSpy failed(&recorder, &TvRecorder::events);
        awaited(recorder.load());
        QCOMPARE(recorder.recordings().size(), 1);
        const TvRecording r = recorder.recordings().first();
        QCOMPARE(r.ended, 5000);
        QVERIFY(QFileInfo::exists(waiting));
        QVERIFY(!QFileInfo::exists(rec + QStringLiteral("/orphan.ts")));
        QVERIFY(!QFileInfo::exists(rec + QStringLiteral("/buffer/seg.ts")));
        // A file that is not a .ts survives the sweep.
        QVERIFY(QFileInfo::exists(rec + QStringLiteral("/notes.txt")));
        QVERIFY(!QFileInfo::exists(rec + QStringLiteral("/shift")));
        // Loading an adult recording also makes its folder known to the adult lock, so the flag in
        // the saved list has an effect outside the recorder.
        QVERIFY(AdultLock::instance().adultFolders().contains(QStringLiteral("Gece")));
        // Its server is not saved: the retried upload fails again, the part stays.
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().at(0).value<TvRecordEvent>(), TvRecordEvent::failed);
        QCOMPARE(recorder.recordings().first().state(), TvRecordingState::failed);
        QVERIFY(QFileInfo::exists(waiting));
        // The loaded list is not written back by the load itself.
        QVERIFY(fileBytes(rec + QStringLiteral("/recordings.json")).contains("\"failed\":true"));
        // A second load would clear the failure and try the upload again, which would show as a
        // second event.
        awaited(recorder.load()); // once per run
        QCOMPARE(failed.size(), 1);
    }

    // One bad entry costs only itself; a file that is no list at all is
    // kept aside and nothing is swept in that run.
    void unreadableFileKeepsParts()
    {
        for (const bool list : {true, false}) {
            // Fresh fixtures for each pass, so the second case does not see the first one's files
            // or an already loaded recorder.
            SupportDir support;
            RecorderScope scope;
            ScriptedStorage storage;
            const QString rec = support.file(QStringLiteral("recordings"));
            const QString waiting = rec + QStringLiteral("/100-1.ts");
            QVERIFY(putFile(waiting, "part"));
            const QString good = QStringLiteral(R"({"id":"100","channel":"c","started":100,"ended":200,"target":"tv",)"
                                                R"("folder":"f","parts":[{"name":"n.ts","local":"%1","up":true}]})")
                                     .arg(waiting);
            // The first text is a list whose second entry has only a numeric id. The second wraps
            // the good entry in another pair of braces, which is not valid JSON, so no entry can
            // be read from it.
            const QByteArray text = list ? (u'[' + good + QStringLiteral(R"(,{"id":7}])")).toUtf8()
                                         : (u'{' + good + u'}').toUtf8();
            QVERIFY(putFile(rec + QStringLiteral("/recordings.json"), text));
            TvRecorder &recorder = scope.recorder();
            awaited(recorder.load());
            // In the second case nothing in the list names the waiting part, yet it must stay: an
            // empty list after a failed read does not mean that the files are orphans.
            QCOMPARE(recorder.recordings().size(), list ? 1 : 0);
            QVERIFY2(QFileInfo::exists(waiting), list ? "list" : "not a list");
            // Only the unreadable text is put aside, byte for byte, so it can still be recovered
            // by hand.
            QCOMPARE(QFileInfo::exists(rec + QStringLiteral("/recordings.json.bad")), !list);
            if (!list)
                QCOMPARE(fileBytes(rec + QStringLiteral("/recordings.json.bad")), text);
        }
    }

    void targets()
    {
        SupportDir support;
        ScriptedStorage storage;
        QTemporaryDir disk;
        // Two volumes, the second mounted read-only. They are scripted before init() runs, and the
        // recorder is created later, once the storage knows them.
        storage.script->volumes = {volumeEntry(QStringLiteral("U1"), disk.filePath(QStringLiteral("app"))),
                                   volumeEntry(QStringLiteral("U2"), disk.filePath(QStringLiteral("ro")),
                                               QStringLiteral("mounted_ro"))};
        awaited(storage.storage().init());
        MediaConnection dav = server(QStringLiteral("dav"), MediaSourceType::webdav, QStringLiteral("10.0.0.2"), 80);
        MediaConnection smb = server(QStringLiteral("smb"), MediaSourceType::smb, QStringLiteral("10.0.0.3"), 445);
        // A DLNA source that also has an outside address. It is offered through that address,
        // which the "+out" mark below makes visible.
        MediaConnection far = server(QStringLiteral("far"), MediaSourceType::dlna, QStringLiteral("10.0.0.4"), 8200);
        far.outside = RemoteEndpoint {QStringLiteral("https://nas.example.org/dav"), std::nullopt, QString()};
        far.reach = MediaReach::both;
        RecorderScope scope({dav, smb, far});
        TvRecorder &recorder = scope.recorder();
        const QList<TvRecordTarget> targets = awaited(recorder.loadTargets());
        QStringList ids;
        for (const TvRecordTarget &t : targets)
            ids << t.id + (t.outside ? QStringLiteral("+out") : QString());
        // The order is part of the check: disks, then servers, then the TV itself. The read-only
        // volume U2 and the SMB server are left out.
        QCOMPARE(ids, (QStringList {QStringLiteral("usb:U1"), QStringLiteral("dav"), QStringLiteral("far+out"),
                                    QStringLiteral("tv")}));
        QCOMPARE(targets.first().diskName(), QStringLiteral("STICK"));
        QCOMPARE(targets.first().folder, disk.filePath(QStringLiteral("app")));
        // Only a disk has a disk name; a server and the TV give none, so callers must expect an
        // empty value.
        QVERIFY(!targets.at(1).diskName());
        QVERIFY(targets.last().isTv() && !targets.last().diskName());
        QCOMPARE(targets.last().folder, support.path());
        QVERIFY(!recorder.onlyTvToRecord());
        // With a writable stick plugged in, work files go to a hidden folder on it and not to the
        // TV's own storage.
        QCOMPARE(recorder.workPlace().folder, disk.filePath(QStringLiteral("app/.work")));
        QCOMPARE(recorder.workFolders().size(), 2);
    }
};

ZELVO_TEST_GUILESS_MAIN(TvRecordingsTest)

#include "tst_tvrecordings.moc"
} // namespace tst_tvrecordings
