#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

// The state of the subtitle services page: the four credential fields,
// the own-key switch, save and test with its status lines, and the
// automatic-search setting. Opened by open(); it finishes when the page goes.
class SubtitleServicesPage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by SubtitleServicesPage::open")
    Q_PROPERTY(QString user READ user WRITE setUser NOTIFY changed)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
    Q_PROPERTY(QString ownKey READ ownKey WRITE setOwnKey NOTIFY changed)
    Q_PROPERTY(QString subsourceKey READ subsourceKey WRITE setSubsourceKey NOTIFY changed)
    Q_PROPERTY(bool ownKeyOn READ ownKeyOn WRITE setOwnKeyOn NOTIFY changed)
    Q_PROPERTY(bool passwordHidden MEMBER _passwordHidden NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QStringList statusLines READ statusLines NOTIFY changed)
    Q_PROPERTY(bool autoSearch READ autoSearch WRITE setAutoSearch NOTIFY settingsChanged)
    Q_PROPERTY(QString openSubtitlesSite READ openSubtitlesSite CONSTANT)
    Q_PROPERTY(QString subSourceSite READ subSourceSite CONSTANT)
public:
    explicit SubtitleServicesPage(QObject *parent = nullptr);

    // Pushes the page on the context's navigator and completes when the
    // user leaves it.
    static QCoro::Task<void> open(QPointer<QQuickItem> context);

    // The view's writes: what the user typed, which the stored values
    // arriving later leave alone.
    QString user() const { return _user; }
    void setUser(const QString &value) { _type(_user, value, userField); }
    QString password() const { return _password; }
    void setPassword(const QString &value) { _type(_password, value, passwordField); }
    QString ownKey() const { return _ownKey; }
    void setOwnKey(const QString &value) { _type(_ownKey, value, ownKeyField); }
    QString subsourceKey() const { return _subsourceKey; }
    void setSubsourceKey(const QString &value) { _type(_subsourceKey, value, subsourceField); }
    bool ownKeyOn() const { return _ownKeyOn; }
    void setOwnKeyOn(bool value) { _type(_ownKeyOn, value, ownKeyOnField); }

    bool busy() const { return _busy; }
    QStringList statusLines() const { return _status; }
    bool autoSearch() const;
    void setAutoSearch(bool on);
    static QString openSubtitlesSite();
    static QString subSourceSite();

    Q_INVOKABLE void saveAndTest();
    Q_INVOKABLE void openSignUp();
    Q_INVOKABLE void openApiKeys();
    Q_INVOKABLE void openSubSource();
    // The page went away.
    Q_INVOKABLE void dismiss();
    bool isFinished() const { return _finished; }

Q_SIGNALS:
    void changed();
    void settingsChanged();
    void finished();

private:
    enum Field : quint8 { userField = 1, passwordField = 2, ownKeyField = 4, subsourceField = 8, ownKeyOnField = 16 };

    template <typename T>
    void _type(T &field, const T &value, Field which)
    {
        _typed |= which;
        if (field == value)
            return;
        field = value;
        Q_EMIT changed();
    }
    static QCoro::Task<void> _fill(QPointer<SubtitleServicesPage> self);
    static QCoro::Task<void> _saveAndTest(QPointer<SubtitleServicesPage> self);

    QString _user, _password, _ownKey, _subsourceKey;
    bool _ownKeyOn = false;
    // The fields typed in (Field bits), and whether the stored values came.
    quint8 _typed = 0;
    bool _filled = false;
    bool _passwordHidden = true;
    bool _busy = false;
    bool _finished = false;
    QStringList _status;
};

} // namespace zelvo
