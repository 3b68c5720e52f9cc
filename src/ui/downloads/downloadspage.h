#pragma once

#include "features/downloads/offlineitem.h"
#include "player/playqueue.h"
#include "player/screens/vodtarget.h"
#include "ui/downloads/downloadsblocks.h"
#include "ui/downloads/offlineplayhooks.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace zelvo {

class UserStore;

// The downloads page's content, rebuilt from the manager, the application
// state, the account store, the open account's progress, the catalogue
// and the adult lock whenever one of them notifies. The page itself holds
// nothing; this computes what each build shows and runs the rows' actions.
class DownloadsPage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Top to bottom, each a map with "kind": "header" {text}, "note"
    // {text}, "group" {id, text, button} or "row" (see _row).
    Q_PROPERTY(QVariantList blocks READ blocks NOTIFY changed)
    // The same as a list model (role "block") for the page's rows.
    Q_PROPERTY(QAbstractItemModel *model READ model CONSTANT)
    Q_PROPERTY(bool hasAnything READ hasAnything NOTIFY changed)
    Q_PROPERTY(bool queuePaused READ queuePaused NOTIFY changed)
    Q_PROPERTY(QString cardText READ cardText NOTIFY changed)
    Q_PROPERTY(QString footerText READ footerText NOTIFY changed)
public:
    explicit DownloadsPage(QObject *parent = nullptr);

    QVariantList blocks() const { return _blocks; }
    QAbstractItemModel *model() { return &_model; }
    bool hasAnything() const { return !_blocks.isEmpty(); }
    bool queuePaused() const;
    QString cardText() const;
    QString footerText() const;

    Q_INVOKABLE void toggleQueue();
    Q_INVOKABLE void pause(const QString &id);
    Q_INVOKABLE void resume(const QString &id);
    Q_INVOKABLE void move(const QString &id, int delta);
    Q_INVOKABLE void retryUpload(const QString &id);
    Q_INVOKABLE void remove(const QString &id);
    Q_INVOKABLE void switchTo(const QString &accountId);

    // Playing. "local" (a download of the open account), "file" (of a
    // removed account) or "" when the row does not play.
    Q_INVOKABLE QString playKind(const QString &id) const;
    // Whether playing it asks the adult PIN first.
    Q_INVOKABLE bool asksPin(const QString &id) const;
    // The local play: the player screen's prepared target (with its queue),
    // or undefined when the catalogue no longer holds the title.
    Q_INVOKABLE QVariant playTarget(const QString &id) const;
    // The file play: the file's path ("" when it is gone), its title and
    // its resume point in milliseconds (0 without one).
    Q_INVOKABLE QString fileOf(const QString &id) const;
    Q_INVOKABLE QString fileTitle(const QString &id) const;
    Q_INVOKABLE double fileResumeMs(const QString &id) const;
    // Opens the network player on the file at startMs.
    Q_INVOKABLE void playFile(QQuickItem *anchor, const QString &id, double startMs);

    // The player target of a download of the open account; none when the
    // catalogue no longer holds its title.
    static std::optional<VodTarget> targetFor(const OfflineItem &item);
    // The finished local copies among items as a queue at chosen; none
    // when chosen is not among them.
    static std::optional<PlayQueue<VodQueueItem>> queueFor(const QList<OfflineItem> &items,
                                                           const OfflineItem &chosen);
    // The network player's request for an orphan and the orphan list.
    static OfflineFileRequest fileRequest(const OfflineItem &item, const QList<OfflineItem> &orphans,
                                          std::chrono::milliseconds start);
    static QString fileTitleOf(const OfflineItem &item);
    static QString orphanKey(const OfflineItem &item) { return QStringLiteral("offline:") + item.id; }

Q_SIGNALS:
    void changed();

private:
    void _rebuild();
    void _watchUserStore();
    QList<OfflineItem> _shown(const QList<OfflineItem> &items) const;
    void _sections(const QList<OfflineItem> &items);
    void _header(const QString &text);
    void _note(const QString &text);
    struct RowOptions {
        bool canUp = false;
        bool canDown = false;
        bool orphan = false;
        bool playableHere = true;
    };
    void _row(const OfflineItem &item, const RowOptions &options);
    std::optional<OfflineItem> _byId(const QString &id) const;
    QList<OfflineItem> _orphans() const;
    QStringList _accountIds() const;

    QVariantList _blocks;
    DownloadsBlocks _model;
    QPointer<UserStore> _userStore;
    QMetaObject::Connection _userStoreWatch;
};

} // namespace zelvo
