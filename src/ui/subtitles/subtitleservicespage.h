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
    Q_PROPERTY(QString user MEMBER _user NOTIFY changed)
    Q_PROPERTY(QString password MEMBER _password NOTIFY changed)
    Q_PROPERTY(QString ownKey MEMBER _ownKey NOTIFY changed)
    Q_PROPERTY(QString subsourceKey MEMBER _subsourceKey NOTIFY changed)
    Q_PROPERTY(bool ownKeyOn MEMBER _ownKeyOn NOTIFY changed)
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
    static QCoro::Task<void> _fill(QPointer<SubtitleServicesPage> self);
    static QCoro::Task<void> _saveAndTest(QPointer<SubtitleServicesPage> self);

    QString _user, _password, _ownKey, _subsourceKey;
    bool _ownKeyOn = false;
    bool _passwordHidden = true;
    bool _busy = false;
    bool _finished = false;
    QStringList _status;
};

} // namespace zelvo
