#pragma once

#include "data/servers/mediaconnection.h"
#include "features/mediasources/autodetect/serverautodetect.h"
#include "features/remoteaccess/outsideaccess.h"
#include "l10n/applocalizations.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace zelvo {

// What the form closes with: the server to store, its password (none: keep
// the stored one, empty: delete it) and, after the outside offer, the
// outside sign-in's password.
struct _FormResult {
    MediaConnection connection;
    std::optional<QString> password;
    std::optional<QString> outsidePassword;
};

QString homeMediaTypeLabel(MediaSourceType type);
QString homeMediaTypeNote(const AppLocalizations &l10n, MediaSourceType type);
// The type's icon name in the icon font.
QString homeMediaTypeIcon(MediaSourceType type);

// The add and edit form of a home server: its fields, the connection test
// with the rewrite of what the checker found, the signature that spares an
// unchanged form a second test, and the save decision. The sheet binds to
// it; the server list stores the result.
class ServerForm : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the server list")
    Q_PROPERTY(QString type READ typeName NOTIFY changed)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString host READ host WRITE setHost NOTIFY changed)
    Q_PROPERTY(QString port READ port WRITE setPort NOTIFY changed)
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY changed)
    Q_PROPERTY(QString share READ share WRITE setShare NOTIFY changed)
    Q_PROPERTY(QString user READ user WRITE setUser NOTIFY changed)
    Q_PROPERTY(QString pass READ pass WRITE setPass NOTIFY changed)
    Q_PROPERTY(QString domain READ domain WRITE setDomain NOTIFY changed)
    Q_PROPERTY(bool secure READ secure WRITE setSecure NOTIFY changed)
    Q_PROPERTY(bool passEdited READ passEdited NOTIFY changed)
    Q_PROPERTY(bool testing READ testing NOTIFY changed)
    // -1 before a test, after a type change and while one runs; 0 failed; 1 passed.
    Q_PROPERTY(int testOutcome READ testOutcome NOTIFY changed)
    Q_PROPERTY(bool checkingOutside READ checkingOutside NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QString found READ found NOTIFY changed)
    Q_PROPERTY(QStringList shares READ shares NOTIFY changed)
    Q_PROPERTY(bool offerAnyway READ offerAnyway NOTIFY changed)
    // Recorded by the section itself; nothing is rebuilt for it.
    Q_PROPERTY(bool advancedOpen READ advancedOpen WRITE setAdvancedOpen)
    Q_PROPERTY(bool editing READ editing CONSTANT)
    Q_PROPERTY(bool needsAuth READ needsAuth NOTIFY changed)
    Q_PROPERTY(bool hostLocal READ hostLocal NOTIFY changed)
    Q_PROPERTY(QString typeNote READ typeNote NOTIFY changed)
    Q_PROPERTY(QString downloadHint READ downloadHint NOTIFY changed)
    // The sheet's own item: its context for sheets, and whether it is still shown.
    Q_PROPERTY(QQuickItem *anchor READ anchor WRITE setAnchor)
public:
    // How the form asks about outside use of a new server (none: dismissed).
    using AskOutside = std::function<QCoro::Task<std::optional<OutsideUse>>(QPointer<QQuickItem> context,
                                                                           MediaConnection connection,
                                                                           QString address)>;

    explicit ServerForm(std::optional<MediaConnection> existing = std::nullopt,
                        std::optional<MediaConnection> prefill = std::nullopt, QObject *parent = nullptr);

    static inline const QString kBullets = QStringLiteral("••••••••");
    // By default the reach and sign-in sheets over the form.
    static AskOutside askOutside;

    MediaSourceType type() const { return _type; }
    QString typeName() const { return wireName(_type); }
    QString name() const { return _name; }
    QString host() const { return _host; }
    QString port() const { return _port; }
    QString path() const { return _path; }
    QString share() const { return _share; }
    QString user() const { return _user; }
    QString pass() const { return _pass; }
    QString domain() const { return _domain; }
    bool secure() const { return _secure; }
    void setName(const QString &text);
    void setHost(const QString &text);
    void setPort(const QString &text);
    void setPath(const QString &text);
    void setShare(const QString &text);
    void setUser(const QString &text);
    // The first change of the text marks the password edited.
    void setPass(const QString &text);
    void setDomain(const QString &text);
    void setSecure(bool on);

    bool passEdited() const { return _passEdited; }
    bool testing() const { return _testing; }
    int testOutcome() const { return _testOk ? (*_testOk ? 1 : 0) : -1; }
    bool checkingOutside() const { return _checkingOutside; }
    QString error() const { return _error.value_or(QString()); }
    QString found() const { return _found.value_or(QString()); }
    QStringList shares() const { return _shares; }
    bool offerAnyway() const { return _offerAnyway; }
    bool advancedOpen() const { return _advancedOpen; }
    void setAdvancedOpen(bool open) { _advancedOpen = open; }
    bool editing() const { return _existing.has_value(); }
    bool needsAuth() const { return _type != MediaSourceType::dlna; }
    bool hostLocal() const;
    QString typeNote() const;
    QString downloadHint() const;
    QQuickItem *anchor() const { return _anchor; }
    void setAnchor(QQuickItem *anchor);
    // Whether the sheet is still shown; a form without a sheet (tests) counts as shown.
    bool _shown() const;

    Q_INVOKABLE void chooseType(const QString &name);
    void _onTypeChange(MediaSourceType type);
    Q_INVOKABLE void test();
    // Puts the share in and tests at once.
    Q_INVOKABLE void chooseShare(const QString &share);
    Q_INVOKABLE void save(bool anyway = false);

    std::optional<MediaConnection> _build() const;
    QString _signature() const;
    std::optional<QString> _passwordToSave() const;
    QCoro::Task<bool> _test();
    QCoro::Task<void> _save(bool anyway);
    void _apply(const MediaConnection &found);
    static QString _describe(const MediaConnection &connection);
    static QString _failureText(const AppLocalizations &l10n, AutodetectFailure failure, MediaSourceType type);
    static std::optional<QString> _emptyToNull(const QString &text);

    const std::optional<_FormResult> &result() const { return _result; }
    const std::optional<QString> &testedSignature() const { return _testedSignature; }

signals:
    void changed();
    // A message bar over the sheet.
    void note(const QString &text, bool isError);
    // The result is set: the sheet closes with it.
    void finished();

private:
    void _set(QString &field, const QString &text);
    void _finish(_FormResult result);
    QCoro::Task<std::optional<QString>> _testPassword(MediaConnection connection);

    std::optional<MediaConnection> _existing;
    MediaSourceType _type = MediaSourceType::dlna;
    QString _name, _host, _port, _path, _share, _user, _pass, _domain;
    bool _secure = false;
    bool _passEdited = false;
    bool _testing = false;
    std::optional<bool> _testOk;
    bool _checkingOutside = false;
    std::optional<QString> _error;
    std::optional<QString> _found;
    std::optional<QString> _testedSignature;
    QStringList _shares;
    bool _offerAnyway = false;
    bool _advancedOpen = false;
    QPointer<QQuickItem> _anchor;
    bool _hadAnchor = false;
    std::optional<_FormResult> _result;
};

} // namespace zelvo
