#pragma once

#include "ui/browse/browseitems.h"
#include "ui/browse/browsestate.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace zelvo {

class SettingsStore;

// The browse page's state for QML: one section's category list and grid
// items, recomputed whenever the catalogue, its status, the adult lock or
// the settings change (the page adds the user data's counters through its
// account binding). Sort, watched and match choices are stored here; the
// PIN gate of an adult category and the moves between pages stay in the
// view.
class BrowseController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    // "live", "movie" or "series"; set once, before the controller completes.
    Q_PROPERTY(QString section READ section WRITE setSection NOTIFY sectionChanged)
    Q_PROPERTY(BrowseItems *items READ items CONSTANT)
    // {id, name, count, icon, pseudo}
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(QString cat READ cat NOTIFY changed)
    Q_PROPERTY(QString query READ query NOTIFY changed)
    Q_PROPERTY(int generation READ generation NOTIFY changed)
    Q_PROPERTY(int sort READ sort NOTIFY changed)
    Q_PROPERTY(int watch READ watch NOTIFY changed)
    Q_PROPERTY(int matchMode READ matchMode NOTIFY changed)
    Q_PROPERTY(bool vod READ vod NOTIFY sectionChanged)
    Q_PROPERTY(bool showWatchFilter READ showWatchFilter NOTIFY changed)
    Q_PROPERTY(bool showMatchFilter READ showMatchFilter NOTIFY changed)
    // An account is open and its catalogue holds something.
    Q_PROPERTY(bool hasList READ hasList NOTIFY changed)
    Q_PROPERTY(bool sidebarOpen READ sidebarOpen NOTIFY changed)
    // {icon, title, action: "clear" | "showAll" | "all" | "", actionLabel}
    Q_PROPERTY(QVariantMap emptyState READ emptyState NOTIFY changed)
    Q_PROPERTY(int gridColumns READ gridColumns NOTIFY changed)
public:
    explicit BrowseController(QObject *parent = nullptr);
    // Tests, the tool and the benchmark: their own services.
    BrowseController(Section section, BrowseInputs inputs, QObject *parent = nullptr);
    ~BrowseController() override;

    void classBegin() override {}
    void componentComplete() override;

    QString section() const { return _sectionKey; }
    void setSection(const QString &key);
    BrowseItems *items() { return &_items; }
    QVariantList rows() const;
    QString cat() const { return _state ? _state->cat() : QString(); }
    QString query() const { return _state ? _state->query() : QString(); }
    int generation() const { return _state ? int(_state->generation()) : 0; }
    int sort() const { return _state ? int(_state->sort()) : 0; }
    int watch() const { return _state ? int(_state->watch()) : 0; }
    int matchMode() const { return _state ? _state->matchMode() : 0; }
    bool vod() const { return _sectionKey != QLatin1String("live"); }
    bool showWatchFilter() const { return vod() && _state && _state->hasStore(); }
    bool showMatchFilter() const { return vod() && _state && _state->langFeatureActive(); }
    bool hasList() const;
    bool sidebarOpen() const;
    QVariantMap emptyState() const;
    int gridColumns() const;
    BrowseState *state() const { return _state.get(); }

    // The item keys of the grid, in order (the list around an opened item).
    Q_INVOKABLE QStringList itemKeys() const;
    Q_INVOKABLE bool guardsCategory(const QString &id) const;
    // After the PIN gate: makes the category current.
    Q_INVOKABLE void selectCat(const QString &id);
    Q_INVOKABLE void setQuery(const QString &text);
    Q_INVOKABLE void setSort(int mode);
    Q_INVOKABLE void setWatch(int filter);
    Q_INVOKABLE void cycleMatch();
    // Wide windows: flips the setting "sidebarOpen".
    Q_INVOKABLE void toggleSidebarSetting();
    // The account's data: a new account, or a change of its counters.
    Q_INVOKABLE void accountChanged();
    Q_INVOKABLE void recompute();

Q_SIGNALS:
    void sectionChanged();
    void changed();
    // The grid goes back to its top.
    void jumpTop();

private:
    void _start();
    void _publish();

    QString _sectionKey = QStringLiteral("live");
    BrowseInputs _inputs;
    std::unique_ptr<BrowseState> _state;
    BrowseItems _items;
    bool _complete = false;
};

} // namespace zelvo
