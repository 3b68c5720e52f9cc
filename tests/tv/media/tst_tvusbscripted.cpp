#include "support/homenet/awaited.h"
#include "support/testmain.h"
#include "tv/media/tvusbmediabackend.h"
#include "tv/media/tvusbtestkit.h"

#include <QTest>

namespace tst_tvusbscripted {

using namespace zelvo;
using namespace zelvo::test;
using namespace Qt::StringLiterals;

const QString kUuid = QStringLiteral("1A2B-3C4D");
const QString kDiskId = QStringLiteral("usb:1A2B-3C4D");
const QString kTreeBase = QStringLiteral("content://docs/tree/1A2B-3C4D%3A");

// "zelvoiptv/storage" as a set that reads disks through document trees:
// each argument answered from a test folder standing for the disk, whose
// document URIs are kTreeBase followed by the relative path (a picked
// subfolder's tree is kTreeBase + "Shows", as platforms name them).
class TreeChannel : public NativeChannel {
public:
    struct Script {
        QString disk;    // the folder standing for the disk's root
        QVariantList volumes;
        QString mode = QStringLiteral("picker");
        QString tree;    // the picked tree, empty for none
        QVariantMap pick; // the picker's answer
        QStringList calls;
    };
    explicit TreeChannel(std::shared_ptr<Script> script)
        : _script(std::move(script))
    {
    }
    QCoro::Task<QVariant> invoke(QString method, QVariant argument) override
    {
        _script->calls.append(method);
        const QVariantMap map = argument.toMap();
        if (method == u"volumes")
            co_return _script->volumes;
        if (method == u"readMode")
            co_return _script->mode;
        if (method == u"hasReadAccess")
            co_return false;
        if (method == u"diskTree")
            co_return _script->tree;
        if (method == u"pickDiskTree")
            co_return _script->pick;
        const QString uri = map.value(QStringLiteral("uri")).toString();
        if (!uri.startsWith(kTreeBase))
            co_return QVariant();
        QString relative = QUrl::fromPercentEncoding(uri.mid(kTreeBase.size()).toUtf8());
        if (relative.startsWith(u'/'))
            relative.remove(0, 1);
        const QString path = _script->disk + u'/' + relative;
        if (method == u"listDocuments") {
            if (!QFileInfo(path).isDir())
                co_return QVariant();
            QVariantList documents;
            const QFileInfoList members = QDir(path).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            for (const QFileInfo &member : members)
                documents.append(QVariantMap {{QStringLiteral("uri"), uri + u'/' + member.fileName()},
                                              {QStringLiteral("name"), member.fileName()},
                                              {QStringLiteral("dir"), member.isDir()},
                                              {QStringLiteral("size"), member.size()}});
            co_return documents;
        }
        if (method == u"readDocument") {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                co_return QVariant();
            co_return file.read(map.value(QStringLiteral("max")).toLongLong());
        }
        co_return QVariant();
    }

private:
    std::shared_ptr<Script> _script;
};

QVariantMap volumeOf(const QString &uuid, const QString &dir, const QString &label = QStringLiteral("STICK"))
{
    return {{QStringLiteral("uuid"), uuid},        {QStringLiteral("dir"), dir},
            {QStringLiteral("state"), QStringLiteral("mounted")}, {QStringLiteral("label"), label},
            {QStringLiteral("fs"), QStringLiteral("vfat")},      {QStringLiteral("removable"), true},
            {QStringLiteral("primary"), false},                  {QStringLiteral("root"), dir + QStringLiteral("/..")}};
}

// A disk folder with the application's folder in it, behind the scripted
// channel and a fresh registry.
struct Lab {
    Lab()
        : script(std::make_shared<TreeChannel::Script>())
        , inner(std::make_shared<InnerStandIn>())
    {
        script->disk = folder.filePath(QStringLiteral("disk"));
        own = script->disk + QStringLiteral("/Android/data/tv.zelvo.iptv/files");
        script->volumes = {volumeOf(kUuid, own)};
        TvStorage::resetInstanceForTest();
        NativeChannel::install(QString::fromLatin1(TvStorage::kChannel), std::make_unique<TreeChannel>(script));
        backend = std::make_unique<TvUsbMediaBackend>(inner, nullptr, &adult.lock);
    }
    ~Lab()
    {
        TvStorage::resetInstanceForTest();
        NativeChannel::install(QString::fromLatin1(TvStorage::kChannel), nullptr);
    }
    bool load()
    {
        awaited(backend->loadConnections());
        return !TvStorage::instance().volumes().isEmpty();
    }
    TvServerConnection disk() const { return backend->connections().value(0); }

    QTemporaryDir folder;
    QString own;
    std::shared_ptr<TreeChannel::Script> script;
    std::shared_ptr<InnerStandIn> inner;
    AdultFixture adult;
    std::unique_ptr<TvUsbMediaBackend> backend;
};

class TvUsbScriptedTest : public QObject {
    Q_OBJECT
private slots:
    void disksBeforeServersAndTheRestForwarded()
    {
        Lab lab;
        lab.script->volumes.append(volumeOf(QStringLiteral("9F9F-0000"), lab.folder.filePath(QStringLiteral("b")), QString()));
        QVERIFY(lab.load());
        QCOMPARE(lab.inner->calls, QStringList {u"loadConnections"_s});
        const QList<TvServerConnection> all = lab.backend->connections();
        QStringList ids;
        for (const TvServerConnection &each : all)
            ids.append(each.id);
        QCOMPARE(ids, (QStringList {kDiskId, u"usb:9F9F-0000"_s, u"s1"_s, u"s2"_s, u"s3"_s}));
        const TvServerConnection disk = all.at(0);
        QCOMPARE(disk.name, u"STICK"_s);
        QCOMPARE(all.at(1).name, u"USB"_s);
        QCOMPARE(disk.kind, TvServerKind::usb);
        QCOMPARE(disk.host, u"USB"_s);
        QCOMPARE(disk.reach, TvServerReach::inside);
        QVERIFY(!disk.port && !disk.user && !disk.share && !disk.outsideUrl);

        // A disk is answered here, read only; a server goes to the inner backend.
        const TvServerConnection server = all.at(2);
        QCOMPARE(namesOf(awaited(lab.backend->list(server, std::nullopt))), QStringList {u"inner.mkv"_s});
        QVERIFY(awaited(lab.backend->openSession(server)));
        QVERIFY(!awaited(lab.backend->openSession(disk)));
        QVERIFY(lab.backend->canManage(server));
        QVERIFY(!lab.backend->canManage(disk));
        const TvServerEntry file {lab.own + u"/a.mkv"_s, u"a.mkv"_s, false, lab.own + u"/a.mkv"_s};
        QVERIFY(!lab.backend->canMoveInto(disk, file, std::nullopt));
        QVERIFY(awaited(lab.backend->sameDeviceAs(disk)).isEmpty());
        QCOMPARE(awaited(lab.backend->sameDeviceAs(server)).size(), 3);
        QCOMPARE(awaited(lab.backend->resolveUrl(disk, file)), std::optional<QString>(file.id));
        QCOMPARE(awaited(lab.backend->subtitlesFor(server, {}, u"a.mkv"_s, {})).size(), 1);
        awaited(lab.backend->remove(disk));
        QCOMPARE(lab.inner->calls.last(), u"remove "_s + kDiskId);
        try {
            awaited(lab.backend->deleteEntry(disk, file));
            QFAIL("a disk entry was deleted");
        } catch (const TvFileActionException &error) {
            QCOMPARE(error.failure(), TvFileActionFailure::failed);
        }
    }

    void topByReadMode_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("tree");
        QTest::addColumn<QStringList>("names");
        const QString own = u"Zelvo Player"_s;
        // Below a picked subfolder "Android" is an ordinary folder.
        QTest::newRow("subfolder tree") << u"picker"_s << kTreeBase + u"Shows"_s
                                        << QStringList {own, u"Android"_s, u"ep1.mkv"_s};
        QTest::newRow("whole-disk tree") << u"picker"_s << kTreeBase << QStringList {own, u"Shows"_s, u"top.mp4"_s};
        QTest::newRow("picker, nothing picked") << u"picker"_s << QString() << QStringList {u"rec.ts"_s};
        QTest::newRow("none") << u"none"_s << kTreeBase << QStringList {u"rec.ts"_s};
        QTest::newRow("permission not granted") << u"permission"_s << kTreeBase << QStringList {u"rec.ts"_s};
    }
    void topByReadMode()
    {
        QFETCH(QString, mode);
        QFETCH(QString, tree);
        QFETCH(QStringList, names);
        Lab lab;
        QVERIFY(makeTree(lab.script->disk, {u"Shows/Android/"_s, u"Shows/ep1.mkv"_s, u"Shows/ep1.en.srt"_s,
                                            u"Shows/notes.txt"_s, u"top.mp4"_s,
                                            u"Android/data/tv.zelvo.iptv/files/rec.ts"_s}));
        lab.script->mode = mode;
        lab.script->tree = kTreeBase;
        QVERIFY(lab.load());
        // A tree seen before goes once the platform names none.
        awaited(lab.backend->list(lab.disk(), std::nullopt));
        lab.script->tree = tree;
        const QList<TvServerEntry> top = awaited(lab.backend->list(lab.disk(), std::nullopt));
        QStringList listed = namesOf(top);
        QVERIFY(!listed.isEmpty());
        QCOMPARE(listed.first(), names.first());
        std::sort(listed.begin() + 1, listed.end());
        QCOMPARE(listed, names);
        const bool picked = mode == u"picker" && !tree.isEmpty();
        QCOMPARE(lab.backend->trees().value(kDiskId), picked ? tree : QString());
        if (picked) {
            QCOMPARE(top.first().id, lab.own);
            QVERIFY(top.first().isDir);
        }
    }

    void treeKeptForSubtitles()
    {
        Lab lab;
        QVERIFY(makeTree(lab.script->disk, {u"Shows/ep1.mkv"_s, u"Shows/ep1.en.srt"_s, u"Shows/ep1.tr.srt"_s,
                                            u"Shows/Zelvo Player Kayıtlar/Adult TV/x.srt"_s,
                                            u"Shows/Zelvo Player Kayıtlar/News/"_s, u"Shows/.hidden.srt"_s}));
        lab.script->tree = kTreeBase + u"Shows"_s;
        QVERIFY(lab.load());
        // Nothing listed at the top yet: no tree is known, so no folder.
        QVERIFY(awaited(lab.backend->subtitlesFor(lab.disk(), {}, u"ep1.mkv"_s, {u"tr"_s})).isEmpty());
        awaited(lab.backend->list(lab.disk(), std::nullopt));

        const QList<TvSubtitleFile> found = awaited(lab.backend->subtitlesFor(lab.disk(), {}, u"ep1.mkv"_s, {u"tr"_s}));
        QCOMPARE(found.size(), 2);
        QCOMPARE(found.at(0).name, u"ep1.tr.srt"_s);
        QCOMPARE(found.at(0).bytes, QByteArray("Shows/ep1.tr.srt"));

        const QList<TvServerEntry> picker = awaited(lab.backend->listSubtitles(lab.disk(), std::nullopt));
        QStringList names = namesOf(picker);
        names.sort();
        QCOMPARE(names, (QStringList {u"Zelvo Player Kayıtlar"_s, u"ep1.en.srt"_s, u"ep1.tr.srt"_s}));
        for (const TvServerEntry &entry : picker)
            QVERIFY(!entry.size);
        const QString recordings = kTreeBase + u"Shows/Zelvo Player Kayıtlar"_s;
        QCOMPARE(namesOf(awaited(lab.backend->listSubtitles(lab.disk(), recordings))), QStringList {u"News"_s});

        const TvServerEntry subtitle = picker.at(int(namesOf(picker).indexOf(u"ep1.en.srt"_s)));
        const std::optional<TvSubtitleFile> read = awaited(lab.backend->readSubtitle(lab.disk(), subtitle));
        QVERIFY(read);
        QCOMPARE(read->bytes, QByteArray("Shows/ep1.en.srt"));
        // The platform cannot list a folder: the picker finds nothing, browsing fails.
        const QString gone = kTreeBase + u"Nowhere"_s;
        QVERIFY(awaited(lab.backend->listSubtitles(lab.disk(), gone)).isEmpty());
        try {
            awaited(lab.backend->list(lab.disk(), gone));
            QFAIL("an unreadable tree was listed");
        } catch (const TvFileSystemError &error) {
            QCOMPARE(error.message(), u"unreadable"_s);
        }
    }

    void pickAndAccess()
    {
        Lab lab;
        QVERIFY(lab.load());
        const TvServerConnection disk = lab.disk();
        lab.script->pick = {{u"tree"_s, kTreeBase}};
        QCOMPARE(awaited(lab.backend->pickFolder(disk)), std::optional<TvPickFailure>());
        QVERIFY(!lab.backend->trees().contains(kDiskId));
        lab.script->pick = {{u"error"_s, u"otherDisk"_s}};
        QCOMPARE(awaited(lab.backend->pickFolder(disk)), std::optional<TvPickFailure>(TvPickFailure::otherDisk));
        lab.script->pick = {};
        QCOMPARE(awaited(lab.backend->pickFolder(disk)), std::optional<TvPickFailure>(TvPickFailure::cancelled));

        QCOMPARE(awaited(lab.backend->readAccess(disk)), (TvReadAccess {false, TvReadMode::picker}));
        lab.script->tree = kTreeBase;
        QCOMPARE(awaited(lab.backend->readAccess(disk)), (TvReadAccess {true, TvReadMode::picker}));
        QCOMPARE(lab.backend->ownFolderOf(disk), u"Android/data/tv.zelvo.iptv/files"_s);

        // Unplugged: nothing asked of the platform, nothing granted.
        lab.script->volumes.clear();
        awaited(lab.backend->loadConnections());
        lab.script->calls.clear();
        QCOMPARE(awaited(lab.backend->pickFolder(disk)), std::optional<TvPickFailure>(TvPickFailure::cancelled));
        QVERIFY(!lab.script->calls.contains(u"pickDiskTree"_s));
        QCOMPARE(awaited(lab.backend->readAccess(disk)).granted, false);
        QVERIFY(awaited(lab.backend->listSubtitles(disk, std::nullopt)).isEmpty());
        QCOMPARE(lab.backend->ownFolderOf(disk), TvUsbMediaBackend::kDefaultOwnFolder);
    }

    void ownFolderWithoutAndroidData()
    {
        Lab lab;
        lab.script->volumes = {volumeOf(kUuid, lab.folder.filePath(u"mnt/ZelvoIPTV"_s))};
        QVERIFY(lab.load());
        QCOMPARE(lab.backend->ownFolderOf(lab.disk()), u"Android/data/tv.zelvo.iptv/files"_s);
    }

    void diskTop_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<bool>("top");
        QTest::newRow("volume") << u"content://a.b/tree/1A2B-3C4D%3A"_s << true;
        QTest::newRow("volume, document") << u"content://a.b/tree/primary%3A/document/primary%3AX"_s << true;
        QTest::newRow("plain colon") << u"content://a.b/tree/1A2B:"_s << true;
        QTest::newRow("folder") << u"content://a.b/tree/1A2B-3C4D%3AMovies"_s << false;
        QTest::newRow("encoded folder") << u"content://a.b/tree/1A2B-3C4D%3AMovies%2FOld"_s << false;
        QTest::newRow("one segment") << u"content://a.b/1A2B%3A"_s << false;
        QTest::newRow("not a tree") << u"content://a.b/document/1A2B%3A"_s << false;
    }
    void diskTop()
    {
        QFETCH(QString, uri);
        QFETCH(bool, top);
        QCOMPARE(TvUsbMediaBackend::isDiskTop(uri), top);
    }
};

ZELVO_TEST_GUILESS_MAIN(TvUsbScriptedTest)

#include "tst_tvusbscripted.moc"
} // namespace tst_tvusbscripted
