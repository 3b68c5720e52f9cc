#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

// What the appearance and about sections read and write. Values are read
// from the settings store whenever asked; changed() follows the store.
class AppearanceSettings : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // 0 black, 1 dark ("Graphite"), 2 light.
    Q_PROPERTY(int theme READ theme NOTIFY changed)
    Q_PROPERTY(QString themeSubtitle READ themeSubtitle NOTIFY changed)
    Q_PROPERTY(bool showTitles READ showTitles NOTIFY changed)
    Q_PROPERTY(int gridColumns READ gridColumns NOTIFY changed)
    Q_PROPERTY(QList<int> gridChoices READ gridChoices CONSTANT)
    Q_PROPERTY(bool focusSearch READ focusSearch NOTIFY changed)
    Q_PROPERTY(bool omdbSaved READ omdbSaved NOTIFY changed)
    Q_PROPERTY(QString versionLabel READ versionLabel CONSTANT)
public:
    explicit AppearanceSettings(QObject *parent = nullptr);

    int theme() const;
    QString themeSubtitle() const;
    bool showTitles() const;
    int gridColumns() const;
    static QList<int> gridChoices() { return {0, 4, 5, 6, 7}; }
    bool focusSearch() const;
    bool omdbSaved() const;
    static QString versionLabel();

    // The variant in force writes nothing.
    Q_INVOKABLE void chooseTheme(int index);
    Q_INVOKABLE void setShowTitles(bool on);
    Q_INVOKABLE void setGridColumns(int columns);
    Q_INVOKABLE void setFocusSearch(bool on);
    // The key as stored, for the dialog to start from.
    Q_INVOKABLE QString omdbKey() const;
    // Stored trimmed; an empty text removes the key.
    Q_INVOKABLE void saveOmdbKey(const QString &text);

Q_SIGNALS:
    void changed();
};

} // namespace zelvo
