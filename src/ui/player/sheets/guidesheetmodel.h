#pragma once

#include "data/catalog/catalog.h"
#include "data/epgprogram.h"

#include <QCoroTask>
#include <QFont>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace zelvo {

// The time column's width: every label laid out on one line in font at
// the text scale (the font's size scaled), the widest, plus 2 pixels
// scaled, rounded up to a whole pixel.
double guideTimeColumnWidth(const QStringList &labels, const QFont &font, double textScale);
// The time column's type: 13 point, semi-bold.
QFont guideTimeFont();

// The programme guide sheet of a live player screen: "<channel> · Schedule"
// with the coming programmes, "Now" on the one on air and a reminder bell
// on those still to come.
class GuideSheetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString header READ header NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(double timeColumnWidth READ timeColumnWidth NOTIFY changed)
    Q_PROPERTY(double textScale READ textScale WRITE setTextScale NOTIFY changed)
public:
    // Sets or removes the reminder of a programme: true when one is now
    // set. The start-up points it at the follow service; without it a tap
    // fails and the sheet says so.
    using ToggleReminder = std::function<QCoro::Task<bool>(ChannelPtr channel, EpgProgram programme)>;
    static inline ToggleReminder toggleReminder;

    explicit GuideSheetModel(QObject *parent = nullptr);

    // The channel, the account the screen belongs to and the index of the
    // channel's variant that plays (its guide is asked first).
    void setInputs(ChannelPtr channel, std::optional<QString> profileId, int playing = 0);
    // Whether the guide can open: the screen shows a channel, the open
    // account is the screen's own and has a source.
    bool canOpen() const;
    // Loads the programmes; false when the sheet must not open (it cannot,
    // or the guide request failed).
    static QCoro::Task<bool> load(QPointer<GuideSheetModel> self);
    const QList<EpgProgram> &programmes() const { return _programmes; }

    QString header() const;
    bool loaded() const { return _loaded; }
    QVariantList rows() const;
    double timeColumnWidth() const;
    double textScale() const { return _textScale; }
    void setTextScale(double scale);

    // The bell of row index was tapped.
    Q_INVOKABLE void toggle(int index);
    // The reminder of a programme is stored in the open account.
    bool hasReminder(const EpgProgram &programme) const;

Q_SIGNALS:
    void changed();
    void toastRequested(const QString &text, bool isError);

private:
    static QCoro::Task<void> _toggle(QPointer<GuideSheetModel> self, EpgProgram programme);
    QStringList _timeLabels() const;

    ChannelPtr _channel;
    std::optional<QString> _profileId;
    int _playing = 0;
    QList<EpgProgram> _programmes;
    bool _loaded = false;
    double _textScale = 1.0;
};

} // namespace zelvo
