// Disk and recorder events become message bars: the real disk registry over
// a scripted storage channel and the real recorder's events, the bar of the
// real messenger; dropped before a bar is attached, none for an adult
// recording the lock hides.
#include "support/testmain.h"
#include "app/entry.h"
#include "features/adult/adultlock.h"
#include "l10n/applocalizations.h"
#include "state/nativechannel.h"
#include "support/testenv.h"
#include "tv/recorder/tvrecorder.h"
#include "tv/storage/scriptedstorage.h"
#include "tv/ui/kit/dialogs/tvmessenger.h"
#include "tv/ui/shell/tvnotes.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>


namespace tst_tvnotes {

using namespace Qt::StringLiterals;
using namespace zelvo;
using namespace zelvo::test;

constexpr qint64 kFree = 1610612736; // 1.5 GiB

TvRecording recording(const QString &target, const QString &targetName, std::optional<int> clip, bool adult = false)
{
    TvRecording r;
    r.id = QStringLiteral("1");
    r.channel = QStringLiteral("Kanal D");
    r.channelKey = QStringLiteral("live:101");
    r.adult = adult;
    r.target = target;
    r.targetName = targetName;
    r.clipSeconds = clip;
    return r;
}

class TvNotesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptedStorage> _storage;
    QTemporaryDir _disks;
    TvMessenger &bar() { return TvMessenger::instance(); }

    // Plugs in one disk (or none) and waits for the registry to see it.
    void plug(const QVariantList &volumes)
    {
        _storage->script->volumes = volumes;
        QCoro::waitFor(NativeChannel::deliver(QString::fromLatin1(TvStorage::kChannel),
                                              QStringLiteral("volumesChanged")));
    }
    QVariantMap disk(const QString &fs, const QString &state = QStringLiteral("mounted"))
    {
        QVariantMap entry = volumeEntry(QStringLiteral("u1"), _disks.filePath(QStringLiteral("u1")), state,
                                        QStringLiteral("STICK"), fs);
        if (fs.isEmpty())
            entry.remove(QStringLiteral("fs"));
        return entry;
    }

private Q_SLOTS:
    void init()
    {
        _storage = std::make_unique<ScriptedStorage>();
        TvRecorder::resetInstanceForTest();
        AdultLock::resetInstanceForTest();
        TvNotes::resetForTest();
        TvNotes::freeBytes = [](const QString &) { return std::optional<qint64>(kFree); };
        bar().resetForTest();
        QCoro::waitFor(_storage->storage().init());
        TvNotes::install();
    }
    void cleanup()
    {
        bar().resetForTest();
        TvNotes::resetForTest();
        TvRecorder::resetInstanceForTest();
        AdultLock::resetInstanceForTest();
        _storage.reset();
    }

    void diskNotes_data()
    {
        QTest::addColumn<QString>("fs");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("text");
        const QString named = QStringLiteral("STICK plugged in (1.5 GB free, %1): recordings and downloads can go there.");
        QTest::newRow("vfat") << "vfat" << "mounted" << named.arg(QStringLiteral("FAT32"));
        QTest::newRow("exfat") << "exfat" << "mounted" << named.arg(QStringLiteral("exFAT"));
        QTest::newRow("ntfs3") << "ntfs3" << "mounted" << named.arg(QStringLiteral("NTFS"));
        QTest::newRow("btrfs") << "btrfs" << "mounted" << named.arg(QStringLiteral("BTRFS"));
        const QString unnamed = QStringLiteral("STICK plugged in (1.5 GB free): recordings and downloads can go there.");
        QTest::newRow("no file system name") << "" << "mounted" << unnamed;
        QTest::newRow("fuseblk") << "fuseblk" << "mounted" << unnamed;
        QTest::newRow("read-only")
            << "exfat" << "mounted_ro"
            << "STICK plugged in but can't be written to (read-only). Its videos can be watched; use an exFAT disk to "
               "record.";
    }
    void diskNotes()
    {
        QFETCH(QString, fs);
        QFETCH(QString, state);
        QFETCH(QString, text);
        bar().setAttached(true);
        plug({disk(fs, state)});
        QTRY_VERIFY(bar().shown());
        QCOMPARE(bar().text(), text);
        plug({});
        QTRY_COMPARE(bar().text(), QStringLiteral("STICK unplugged."));
        QVERIFY(bar().shown());
    }

    void unknownFreeSpaceIsAQuestionMark()
    {
        TvNotes::freeBytes = [](const QString &) { return std::optional<qint64>(); };
        bar().setAttached(true);
        plug({disk(QStringLiteral("exfat"))});
        QTRY_COMPARE(bar().text(),
                     QStringLiteral("STICK plugged in (? free, exFAT): recordings and downloads can go there."));
    }

    void recorderNotes_data()
    {
        QTest::addColumn<int>("event");
        QTest::addColumn<TvRecording>("recording");
        QTest::addColumn<QString>("text");
        QTest::newRow("saved here") << int(TvRecordEvent::saved) << recording(u"tv"_s, u"TV"_s, std::nullopt)
                                    << u"Recording of Kanal D saved to This TV"_s;
        QTest::newRow("clip saved on a server") << int(TvRecordEvent::saved) << recording(u"nas"_s, u"NAS"_s, 30)
                                                << u"Kanal D: the last 30 s saved to NAS"_s;
        QTest::newRow("failed") << int(TvRecordEvent::failed) << recording(u"nas"_s, u"NAS"_s, std::nullopt)
                                << u"The recording of Kanal D couldn't reach NAS. It stays on this TV and is sent again "
                                   "next time."_s;
        QTest::newRow("clip failed") << int(TvRecordEvent::clipFailed) << recording(u"tv"_s, u"TV"_s, 45)
                                     << u"The last 45 s of Kanal D couldn't be saved."_s;
        QTest::newRow("clip failed, no length") << int(TvRecordEvent::clipFailed)
                                                << recording(u"tv"_s, u"TV"_s, std::nullopt)
                                                << u"The last 0 s of Kanal D couldn't be saved."_s;
    }
    void recorderNotes()
    {
        QFETCH(int, event);
        QFETCH(TvRecording, recording);
        QFETCH(QString, text);
        bar().setAttached(true);
        Q_EMIT TvRecorder::instance().events(TvRecordEvent(event), recording);
        QVERIFY(bar().shown());
        QCOMPARE(bar().text(), text);
    }

    void turkishTexts()
    {
        const L10nPtr tr = lookupAppLocalizations(QLocale(QLocale::Turkish));
        TvVolume volume;
        volume.label = QStringLiteral("STICK");
        volume.fs = QStringLiteral("exfat");
        QCOMPARE(TvNotes::diskText(*tr, true, volume, QStringLiteral("1.5 GB")),
                 QStringLiteral("STICK takıldı (1.5 GB boş, exFAT): kayıt ve indirmeler buraya yapılabilir."));
        volume.fs.reset();
        QCOMPARE(TvNotes::diskText(*tr, true, volume, QStringLiteral("?")),
                 QStringLiteral("STICK takıldı (? boş): kayıt ve indirmeler buraya yapılabilir."));
        volume.readOnly = true;
        QCOMPARE(TvNotes::diskText(*tr, true, volume, {}),
                 QStringLiteral("STICK takıldı ama yazılamıyor (salt okunur). Videoları izlenebilir; kayıt için exFAT "
                                "biçimli bir disk kullanın."));
        QCOMPARE(TvNotes::diskText(*tr, false, volume, {}), QStringLiteral("STICK çıkarıldı."));

        const TvRecording here = recording(u"tv"_s, u"TV"_s, std::nullopt);
        const TvRecording clip = recording(u"nas"_s, u"NAS"_s, 30);
        QCOMPARE(TvNotes::recordingText(*tr, TvRecordEvent::saved, here), u"Kanal D kaydı Bu TV içine kaydedildi"_s);
        QCOMPARE(TvNotes::recordingText(*tr, TvRecordEvent::saved, clip), u"Kanal D: son 30 sn NAS içine kaydedildi"_s);
        QCOMPARE(TvNotes::recordingText(*tr, TvRecordEvent::failed, clip),
                 u"Kanal D kaydı NAS hedefine gönderilemedi. Bu TV'de duruyor, bir sonraki açılışta yeniden "
                 "gönderilecek."_s);
        QCOMPARE(TvNotes::recordingText(*tr, TvRecordEvent::clipFailed, clip),
                 u"Kanal D kanalının son 30 sn'si kaydedilemedi."_s);
    }

    // Disk bars stay 6 s, recorder bars 5 s (a coarse timer may fire up to
    // 5 % early).
    void barsLastTheirTime_data()
    {
        QTest::addColumn<bool>("diskEvent");
        QTest::addColumn<int>("ms");
        QTest::newRow("disk") << true << 6000;
        QTest::newRow("recorder") << false << 5000;
    }
    void barsLastTheirTime()
    {
        QFETCH(bool, diskEvent);
        QFETCH(int, ms);
        bar().setAttached(true);
        QElapsedTimer shown;
        if (diskEvent) {
            plug({disk(QStringLiteral("exfat"))});
            QTRY_VERIFY(bar().shown());
        } else {
            Q_EMIT TvRecorder::instance().events(TvRecordEvent::saved, recording(u"tv"_s, u"TV"_s, std::nullopt));
        }
        shown.start();
        QTRY_VERIFY_WITH_TIMEOUT(!bar().shown(), ms + 2000);
        QVERIFY2(shown.elapsed() >= ms * 9 / 10, qPrintable(QString::number(shown.elapsed())));
    }

    // Before the root's bar exists (the first frame), an event is dropped and
    // not shown once the bar comes.
    void eventsBeforeTheBarAreDropped()
    {
        plug({disk(QStringLiteral("exfat"))});
        QTRY_COMPARE(_storage->storage().volumes().size(), 1);
        Q_EMIT TvRecorder::instance().events(TvRecordEvent::saved, recording(u"tv"_s, u"TV"_s, std::nullopt));
        bar().setAttached(true);
        QTest::qWait(50);
        QVERIFY(!bar().shown());
        QVERIFY(bar().text().isEmpty());
    }

    // A recording the lock hides (adult, while adult content is not shown)
    // gives no bar and leaves the current one.
    void hiddenAdultRecordingsLeaveTheCurrentBar()
    {
        bar().setAttached(true);
        plug({disk(QStringLiteral("exfat"))});
        QTRY_VERIFY(bar().shown());
        const QString current = bar().text();
        for (TvRecordEvent event : {TvRecordEvent::saved, TvRecordEvent::failed, TvRecordEvent::clipFailed})
            Q_EMIT TvRecorder::instance().events(event, recording(u"tv"_s, u"TV"_s, 30, true));
        QVERIFY(bar().shown());
        QCOMPARE(bar().text(), current);
    }

    // Installing again makes no second subscription.
    void installedOnce()
    {
        TvNotes::install();
        TvNotes::install();
        int notes = 0;
        connect(&bar(), &TvMessenger::changed, this, [&notes, this] {
            if (bar().shown())
                ++notes;
        });
        bar().setAttached(true);
        Q_EMIT TvRecorder::instance().events(TvRecordEvent::saved, recording(u"tv"_s, u"TV"_s, std::nullopt));
        QCOMPARE(notes, 1);
    }
};

ZELVO_TEST_FUNCTION(tst_tvnotes)(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    prepareProcess(app);
    TvNotesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tvnotes.moc"
} // namespace tst_tvnotes
