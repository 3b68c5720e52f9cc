#pragma once

#include "ui/player/sheets/subtitlesession.h"
#include "ui/player/sheets/tracksheetmodel.h"

namespace zelvo {

// The subtitle sheet: the stream's subtitle tracks and the session's
// file, the encoding, the delay and the size. Every choice applies at
// once; `subtitlesChanged` tells the calling screen to redraw its
// subtitles.
class SubtitleSheetModel : public TrackSheetModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(zelvo::SubtitleSession *session READ session WRITE setSession NOTIFY changed)
    Q_PROPERTY(bool offRow READ offRow NOTIFY changed)
    Q_PROPERTY(bool offMarked READ offMarked NOTIFY changed)
    // "<name> (file)"; empty without a file.
    Q_PROPERTY(QString externalRow READ externalRow NOTIFY changed)
    Q_PROPERTY(bool externalMarked READ externalMarked NOTIFY changed)
    Q_PROPERTY(QString encodingLine READ encodingLine NOTIFY changed)
    Q_PROPERTY(QString encoding READ encoding NOTIFY changed)
    Q_PROPERTY(QString scaleText READ scaleText NOTIFY changed)
    Q_PROPERTY(bool canSmaller READ canSmaller NOTIFY changed)
    Q_PROPERTY(bool canLarger READ canLarger NOTIFY changed)
public:
    explicit SubtitleSheetModel(QObject *parent = nullptr);

    SubtitleSession *session() const { return _session; }
    void setSession(SubtitleSession *session);

    QString title() const override;
    QVariantList rows() const override;
    QVariantList delaySteps() const override;
    QString delayText() const override;
    bool offRow() const;
    bool offMarked() const { return currentId() == u"no"; }
    QString externalRow() const;
    bool externalMarked() const;
    QString encodingLine() const;
    QString encoding() const;
    QString scaleText() const;
    bool canSmaller() const;
    bool canLarger() const;

    Q_INVOKABLE void select(const QString &id);
    Q_INVOKABLE void selectExternal();
    Q_INVOKABLE void stepDelay(double step);
    // direction: -1 or +1, a tenth each.
    Q_INVOKABLE void stepScale(int direction);
    // Stores the encoding and decodes the file again; the same id changes nothing.
    Q_INVOKABLE void chooseEncoding(const QString &id);

    // The encoding picker's rows {id, label}, title and hint.
    Q_INVOKABLE static QVariantList encodings();
    Q_INVOKABLE static QString encodingTitle();
    Q_INVOKABLE static QString encodingHint();

signals:
    void subtitlesChanged();

private:
    QList<SheetTrack> listed() const;

    QPointer<SubtitleSession> _session;
    QMetaObject::Connection _sessionWatch;
};

} // namespace zelvo
