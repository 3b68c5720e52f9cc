#pragma once

#include "data/servers/mediaconnection.h"
#include "features/mediasources/mediaentry.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <exception>
#include <optional>

namespace zelvo {

// The state of the page that picks the folder entries move into: it lists
// only folders, hides those being moved and says why a folder cannot take
// them. It moves nothing itself.
class MoveTarget : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the folder browser")
    Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
    Q_PROPERTY(QStringList crumbLabels READ crumbLabels NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool hasError READ hasError NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QVariantList folders READ folders NOTIFY changed)
    Q_PROPERTY(bool canMove READ canMove NOTIFY changed)
    Q_PROPERTY(QString whyNot READ whyNot NOTIFY changed)
    Q_PROPERTY(bool atRoot READ atRoot NOTIFY changed)
public:
    MoveTarget(MediaConnection connection, std::optional<QString> password, QList<MediaEntry> entries,
               QString rootLabel, QObject *parent = nullptr);

    QString subtitle() const;
    QStringList crumbLabels() const;
    bool loading() const { return _loading; }
    bool hasError() const { return bool(_error); }
    QString errorText() const;
    QVariantList folders() const;
    bool canMove() const;
    QString whyNot() const;
    bool atRoot() const { return _stack.size() < 2; }

    // The shown folder's path: the last crumb's, at the root the base path,
    // else "" for SMB and "/" for the others.
    QString _here() const;

    Q_INVOKABLE void enter(const QString &id);
    Q_INVOKABLE bool up();
    Q_INVOKABLE void retry() { _load(); }
    // Closes the page with the shown folder.
    Q_INVOKABLE void moveHere();
    // The page went without a folder.
    Q_INVOKABLE void dismiss();
    // Back: true when the page may close (with no folder).
    Q_INVOKABLE bool back() { return !up(); }

    QCoro::Task<void> _load();
    bool isFinished() const { return _finished; }
    // The chosen folder; none when the page went without one.
    const std::optional<QString> &result() const { return _result; }

signals:
    void changed();
    // Once, when a folder was chosen or the page went without one.
    void finished();

private:
    struct Crumb {
        std::optional<QString> path;
        QString label;
    };

    MediaConnection _connection;
    std::optional<QString> _password;
    QList<MediaEntry> _entries;
    QList<Crumb> _stack;
    QList<MediaEntry> _folders;
    bool _loading = true;
    std::exception_ptr _error;
    quint64 _loads = 0;
    bool _finished = false;
    std::optional<QString> _result;
};

} // namespace zelvo
