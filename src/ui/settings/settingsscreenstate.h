#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

class AppState;

// What the settings page's accounts and home media sections read and
// write. It holds no setting of its own: every value is read from its
// service when asked, and changed() follows the settings store, the
// application state, the account store, the catalogue, the adult lock and
// the device identity, so a value changed anywhere shows at once.
class SettingsScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool accountOpen READ accountOpen NOTIFY changed)
    Q_PROPERTY(QString accountTitle READ accountTitle NOTIFY changed)
    Q_PROPERTY(QString accountSubtitle READ accountSubtitle NOTIFY changed)
    Q_PROPERTY(QString accountKey READ accountKey NOTIFY changed)
    // The row adds the first account.
    Q_PROPERTY(bool accountAdds READ accountAdds NOTIFY changed)
    Q_PROPERTY(QString refreshSubtitle READ refreshSubtitle NOTIFY changed)
    Q_PROPERTY(bool mergeChannels READ mergeChannels NOTIFY changed)
    Q_PROPERTY(bool autoRefresh READ autoRefresh NOTIFY changed)
    Q_PROPERTY(bool showHidden READ showHidden NOTIFY changed)
    Q_PROPERTY(bool postersAuto READ postersAuto NOTIFY changed)
    Q_PROPERTY(int alertCount READ alertCount NOTIFY changed)
public:
    explicit SettingsScreenState(QObject *parent = nullptr);

    bool accountOpen() const;
    QString accountTitle() const;
    QString accountSubtitle() const;
    QString accountKey() const;
    bool accountAdds() const;
    QString refreshSubtitle() const;
    bool mergeChannels() const;
    bool autoRefresh() const;
    bool showHidden() const;
    bool postersAuto() const;
    int alertCount() const;

    // Writes the setting, then rebuilds the open account's catalogue from
    // its cached lists without waiting (nothing is downloaded).
    Q_INVOKABLE void setMergeChannels(bool on);
    Q_INVOKABLE void setAutoRefresh(bool on);
    Q_INVOKABLE void setShowHidden(bool on);
    Q_INVOKABLE void setPostersAuto(bool on);
    // The sentence about a saved account list that could not be read and
    // was set aside, once; "" when there is nothing to tell.
    Q_INVOKABLE static QString takeNotice();

Q_SIGNALS:
    void changed();

private:
    void _watchSettings();

    QPointer<AppState> _state;
    bool _watchingSettings = false;
};

} // namespace zelvo
