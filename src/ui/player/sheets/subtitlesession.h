#pragma once

#include "player/mpv/mpvplayer.h"
#include "player/screens/sheettracks.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJSValue>
#include <QQuickItem>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zelvo {

// A subtitle file held in memory.
struct ExternalSubtitle {
    QString name;
    QByteArray bytes;
    // The encoding of the last decoding.
    QString encoding = QStringLiteral("utf-8");
};

// One player screen's (or tile's) subtitle file and subtitle delay. The
// file's text reaches the player as a track of its own; the delay follows
// the screen's active player, so a channel switch or a Try again (a new
// player object) keeps it.
class SubtitleSession : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double delay READ delay NOTIFY changed)
    Q_PROPERTY(bool hasExternal READ hasExternal NOTIFY changed)
    Q_PROPERTY(QString externalName READ externalName NOTIFY changed)
    // The interface language's code: the decoder guesses code pages by it.
    Q_PROPERTY(QString languageCode READ languageCode WRITE setLanguageCode NOTIFY changed)
public:
    static constexpr qint64 kMaxFileBytes = 8 * 1024 * 1024;
    static constexpr double kDelayLimit = 60.0;

    explicit SubtitleSession(QObject *parent = nullptr);
    ~SubtitleSession() override;

    double delay() const { return _delay; }
    bool hasExternal() const { return _external.has_value(); }
    QString externalName() const { return _external ? _external->name : QString(); }
    const std::optional<ExternalSubtitle> &external() const { return _external; }
    QString languageCode() const { return _languageCode; }
    void setLanguageCode(const QString &code);

    // Forgets the file and the delay; the player is left alone.
    Q_INVOKABLE void reset();
    // Clamped to ±60 with one decimal, then "sub-delay"; a refusal is ignored.
    void setDelay(MpvPlayer *player, double seconds);
    // Call whenever the active player may have changed.
    void follow(MpvPlayer *player);

    QCoro::Task<bool> useExternal(QPointer<MpvPlayer> player, ExternalSubtitle subtitle);
    // Decodes the file again and makes it the current track; false when
    // there is none or the player took no track.
    QCoro::Task<bool> showExternal(QPointer<MpvPlayer> player);
    // A file beside a video: shown as a selected track, not kept here.
    QCoro::Task<bool> addTrack(QPointer<MpvPlayer> player, ExternalSubtitle subtitle);
    // Re-decodes after the encoding setting changed; a stream track that
    // was shown stays selected.
    QCoro::Task<> applyEncoding(QPointer<MpvPlayer> player);
    // The file picked at path; completes with an error sentence, none on success.
    QCoro::Task<std::optional<QString>> loadFile(QPointer<MpvPlayer> player, QString path);

    // For the views: the picked file (fileLoaded tells the outcome), and a
    // file from a server or a subtitle service.
    Q_INVOKABLE void loadPickedFile(QObject *player, const QUrl &file);
    Q_INVOKABLE void useExternalData(QObject *player, const QString &name, const QByteArray &data);

    std::optional<SheetTrack> extTrack(const MpvPlayer *player) const;
    bool extSelected(const MpvPlayer *player) const;

    enum class FileProblem { none, unreadable, tooBig };
    struct DeviceFile {
        std::optional<ExternalSubtitle> subtitle;
        FileProblem problem = FileProblem::none;
    };
    // The checks and the reading of a picked file, for any thread: regular
    // files only, within the size limit.
    static DeviceFile readDeviceBytes(const QString &path);
    // The same with its sentence: (subtitle, none) or (none, sentence).
    static std::pair<std::optional<ExternalSubtitle>, std::optional<QString>> readDeviceFile(const QString &path);
    // The file dialog of subtitle files over the context's window, then
    // readDeviceFile off the interface thread: (none, none) when cancelled.
    static QCoro::Task<std::pair<std::optional<ExternalSubtitle>, std::optional<QString>>>
    pickDeviceFile(QPointer<QQuickItem> context);
    // "tr" from Film.tr.srt; none from film.srt.
    static std::optional<QString> guessLanguage(const QString &fileName);
    static QString unreadableText();

signals:
    void changed();
    // The error sentence, or "" when the file shows.
    void fileLoaded(const QString &error);

private:
    QCoro::Task<bool> _hand(QPointer<MpvPlayer> player, QString path, QString title, std::optional<QString> language);
    // The bytes decoded and written for libmpv on a worker: the file's path
    // (empty when it could not be written or the session went away) and
    // the encoding the decoder used.
    QCoro::Task<std::pair<QString, QString>> _prepare(QByteArray bytes);

    std::optional<ExternalSubtitle> _external;
    double _delay = 0;
    QPointer<MpvPlayer> _player;
    QString _languageCode;
    // Counts the showings of the external file; only the newest one goes on.
    quint64 _showing = 0;
    // The title of the track the last showing gave the player.
    QString _shownTitle;
    // The files libmpv read the texts from; removed with the session.
    QStringList _files;
};

// Calls a script callback with {name, data} of the subtitle, or with null
// (also when owner has no engine).
void giveSubtitle(const QJSValue &callback, QObject *owner, const std::optional<ExternalSubtitle> &subtitle);

} // namespace zelvo
