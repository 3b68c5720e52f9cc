#pragma once

#include "data/profile.h"
#include "data/sources/iptvsource.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

namespace zelvo {

// The state and the rules of the account form (ProfileEditScreen): the
// kind, the link recognised as a playlist or split into a login, the
// secrets held back while an adult PIN is set, the field checks and the
// sign-in that must succeed before anything is stored. The page only draws
// it and passes the user's edits in.
//
// Held-back secrets stay here: the page learns only that one is held,
// until the PIN was given and it calls reveal*.
class ProfileForm : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The account to edit by id; empty (or unknown) to add one. Set once.
    Q_PROPERTY(QString profileId READ profileId WRITE setProfileId NOTIFY changed)
    Q_PROPERTY(bool editing READ editing NOTIFY changed)
    Q_PROPERTY(QString kind READ kind NOTIFY changed) // "xtream" or "m3u"
    Q_PROPERTY(QString url READ url NOTIFY changed)
    Q_PROPERTY(QString username READ username NOTIFY changed)
    Q_PROPERTY(QString password READ password NOTIFY changed)
    Q_PROPERTY(QString epg READ epg NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(bool playlistNote READ playlistNote NOTIFY changed)
    Q_PROPERTY(bool fromLink READ fromLink NOTIFY changed)
    // A saved password is held back and the password field is empty.
    Q_PROPERTY(bool passwordKept READ passwordKept NOTIFY changed)
    // A saved password is held back (whatever the field holds).
    Q_PROPERTY(bool passwordHeld READ passwordHeld NOTIFY changed)
    // A saved playlist link is held back and the link field is empty.
    Q_PROPERTY(bool linkKept READ linkKept NOTIFY changed)
    Q_PROPERTY(bool epgKept READ epgKept NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    // The field checks of the last save; empty when the field passed.
    Q_PROPERTY(QString urlError READ urlError NOTIFY changed)
    Q_PROPERTY(QString usernameError READ usernameError NOTIFY changed)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY changed)
public:
    using ApiFactory = std::function<std::unique_ptr<IptvSource>(const Profile &)>;
    // Makes the source that the sign-in runs on: sourceFor unless a test
    // put another in.
    static ApiFactory apiFactory;

    explicit ProfileForm(QObject *parent = nullptr);
    ~ProfileForm() override;

    const QString &profileId() const { return _profileId; }
    void setProfileId(const QString &id);
    bool editing() const { return _profile.has_value(); }
    QString kind() const;
    const QString &url() const { return _url; }
    const QString &username() const { return _user; }
    const QString &password() const { return _pass; }
    const QString &epg() const { return _epg; }
    const QString &name() const { return _name; }
    bool playlistNote() const { return _playlistNote; }
    bool fromLink() const { return _fromLink; }
    bool passwordKept() const { return _keptPass && _pass.isEmpty(); }
    bool passwordHeld() const { return _keptPass.has_value(); }
    bool linkKept() const { return _keptLink && _url.trimmed().isEmpty(); }
    bool epgKept() const { return _keptEpg && _epg.trimmed().isEmpty(); }
    bool busy() const { return _busy; }
    const QString &error() const { return _error; }
    const QString &urlError() const { return _urlError; }
    const QString &usernameError() const { return _userError; }
    const QString &passwordError() const { return _passError; }

    // The user's edits. A link that grew by more than 6 characters at once
    // was pasted or filled in, and is read at once.
    Q_INVOKABLE void editUrl(const QString &text);
    Q_INVOKABLE void editUsername(const QString &text);
    Q_INVOKABLE void editPassword(const QString &text);
    Q_INVOKABLE void editEpg(const QString &text);
    Q_INVOKABLE void editName(const QString &text);
    // "xtream" or "m3u", chosen by hand: no link changes it afterwards.
    Q_INVOKABLE void pickKind(const QString &kind);
    // Reads the link: its kind (unless picked by hand), and for a server
    // its address, user name and password. Run when the field is left.
    Q_INVOKABLE void applyLink();
    // After the PIN: the held-back password, or link and guide link, come
    // into their fields.
    Q_INVOKABLE void revealPassword();
    Q_INVOKABLE void revealLink();

    // Checks the fields and, when they pass, signs in with a fresh source
    // and stores the account; saved(id) follows a stored account. False
    // when a field failed or a sign-in is running.
    Q_INVOKABLE bool save();
    // The form is being closed: a running sign-in is stopped and nothing
    // is stored for it.
    Q_INVOKABLE void cancel();
    // See takeSetAsideNotice.
    Q_INVOKABLE static QString takeNotice();

Q_SIGNALS:
    void changed();
    void saved(const QString &id);

private:
    struct SignIn;
    bool autoKind() const;
    bool validate();
    Profile build(const QString &id) const;
    static QCoro::Task<void> run(QPointer<ProfileForm> self, std::shared_ptr<SignIn> signIn, Profile account,
                                 bool adding);
    void finish(const std::shared_ptr<SignIn> &signIn, const QString &error);

    QString _profileId;
    std::optional<Profile> _profile;
    ProfileKind _kind = ProfileKind::xtream;
    std::optional<QString> _keptPass, _keptLink, _keptEpg;
    QString _url, _user, _pass, _epg, _name;
    QString _lastUrl;
    bool _kindPicked = false;
    bool _playlistNote = false;
    bool _fromLink = false;
    bool _busy = false;
    QString _error, _urlError, _userError, _passError;
    std::shared_ptr<SignIn> _signIn; // the running one
};

} // namespace zelvo
