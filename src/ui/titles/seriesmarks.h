#pragma once

#include "data/catalog/catalog.h"
#include "ui/titles/seriespage.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace zelvo {

class UserStore;

// The watched marks and the episode selection of a series page: the rows of
// its three sheets, what a chosen row writes to the open account's user
// data, and the selection mode. A sheet's choice is carried out only while
// the store that was open when the sheet opened is still the open one.
// Each carrying out answers the toast to show, empty for none.
class SeriesMarks : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(zelvo::SeriesPage *page READ page WRITE setPage NOTIFY pageChanged)
    Q_PROPERTY(bool selecting READ selecting NOTIFY pickedChanged)
    // Across all seasons.
    Q_PROPERTY(int pickedCount READ pickedCount NOTIFY pickedChanged)
public:
    explicit SeriesMarks(QObject *parent = nullptr);

    SeriesPage *page() const { return _page; }
    void setPage(SeriesPage *page);
    bool selecting() const { return _picked.has_value(); }
    int pickedCount() const { return _picked ? int(_picked->size()) : 0; }

    // A sheet: {"title", "rows": [{"value", "label", "icon", "key"}]}; an
    // empty map when the sheet does not open.
    Q_INVOKABLE QVariantMap watchedMenu();
    Q_INVOKABLE QVariantMap seasonMenu(int season);
    Q_INVOKABLE QVariantMap episodeMenu(const QString &episodeId);
    // The sheet's result ("seasonOn", ..., "pick"; true or false for the
    // season sheet); an undefined result changes nothing.
    Q_INVOKABLE QString runWatched(const QVariant &code);
    Q_INVOKABLE QString runSeason(int season, const QVariant &watched);
    Q_INVOKABLE QString runEpisode(const QString &episodeId, const QVariant &code);

    // Selection mode. The pick state of an episode: undefined outside it.
    Q_INVOKABLE QVariant pickState(const QString &episodeId) const;
    Q_INVOKABLE void togglePicked(const QString &episodeId);
    Q_INVOKABLE void endPicking();
    // Every episode of the listed season picked: "Select All" takes them
    // out, otherwise it adds them.
    Q_INVOKABLE bool seasonAllPicked() const;
    Q_INVOKABLE void pickAll();
    Q_INVOKABLE QString markPicked(bool watched);
    // A back request: ends the selection (true) or leaves the page (false).
    Q_INVOKABLE bool back();

Q_SIGNALS:
    void pageChanged();
    void pickedChanged();

private:
    // The open store, remembered as the one the sheet opened with.
    UserStore *_openSheet();
    QList<Episode> _listed() const;
    QString _marked(bool watched) const;

    QPointer<SeriesPage> _page;
    std::optional<QSet<QString>> _picked;
    QPointer<UserStore> _sheetStore;
};

} // namespace zelvo
