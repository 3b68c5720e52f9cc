#pragma once

#include "ui/kit/theme/apppalette.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

class AppPaletteContext;

// The three colours of a pill-shaped control (buttons, chips).
struct TvPill {
    QColor fill;
    QColor border;
    QColor foreground;

    bool operator==(const TvPill &other) const = default;

    // A pill is lit while focused and enabled. Over video (scrim) the
    // selection plays no part.
    static TvPill of(const AppPalette &palette, bool focused, bool selected, bool enabled = true, bool scrim = false);
};

// The same for QML: `TvPillColors { focused: ...; selected: ... }` follows
// the engine's palette and its inputs.
class TvPillColors : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool focused MEMBER _focused WRITE setFocused NOTIFY changed)
    Q_PROPERTY(bool selected MEMBER _selected WRITE setSelected NOTIFY changed)
    Q_PROPERTY(bool enabled MEMBER _enabled WRITE setEnabled NOTIFY changed)
    Q_PROPERTY(bool scrim MEMBER _scrim WRITE setScrim NOTIFY changed)
    Q_PROPERTY(QColor fill READ fill NOTIFY changed)
    Q_PROPERTY(QColor border READ border NOTIFY changed)
    Q_PROPERTY(QColor foreground READ foreground NOTIFY changed)
public:
    explicit TvPillColors(QObject *parent = nullptr);

    void setFocused(bool value) { _set(_focused, value); }
    void setSelected(bool value) { _set(_selected, value); }
    void setEnabled(bool value) { _set(_enabled, value); }
    void setScrim(bool value) { _set(_scrim, value); }
    QColor fill() const { return _pill().fill; }
    QColor border() const { return _pill().border; }
    QColor foreground() const { return _pill().foreground; }

Q_SIGNALS:
    void changed();

private:
    void _set(bool &field, bool value);
    TvPill _pill() const;
    const AppPaletteContext *_palette() const;

    mutable QPointer<AppPaletteContext> _context;
    bool _focused = false;
    bool _selected = false;
    bool _enabled = true;
    bool _scrim = false;
};

} // namespace zelvo
