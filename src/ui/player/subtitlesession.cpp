/*
 * Keeps one external subtitle for the player screen and hands its text to libmpv. Bytes from a
 * picked file or from a caller are held in _external, decoded with the encoding setting and the
 * language code, written to a temporary file as UTF-8 and added with sub-add. The title last shown
 * is remembered so that the next load can find and remove the track before it. The session or the
 * player may be destroyed while a command is awaited, so the coroutines hold both through QPointer
 * and check again after waiting.
 */
#include "ui/player/subtitlesession.h"

#include "data/langinfo.h"
#include "player/subtitleencoding.h"
#include "ui/kit/l10n.h"
#include "ui/kit/settingssource.h"
#include "data/settings/settingsstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zelvo {

namespace {

const QStringList &extensions()
{
    static const QStringList list = {QStringLiteral("srt"), QStringLiteral("ass"), QStringLiteral("ssa"),
                                     QStringLiteral("vtt"), QStringLiteral("sub"), QStringLiteral("smi"),
                                     QStringLiteral("txt")};
    return list;
}

// Read at each decode, so a changed setting takes effect the next time a subtitle is shown or
// added. Without a settings store the value is "auto".
QString encodingSetting()
{
    SettingsStore *settings = appSettingsStore();
    return settings ? settings->subtitleEncoding() : QStringLiteral("auto");
}

} // namespace

SubtitleSession::SubtitleSession(QObject *parent)
    : QObject(parent), _languageCode(L10n::active()->localeName())
{
}

SubtitleSession::~SubtitleSession() = default;

// Only stores the code for later decodes; a subtitle already shown keeps its text until
// showExternal runs again.
void SubtitleSession::setLanguageCode(const QString &code)
{
    if (code == _languageCode)
        return;
    _languageCode = code;
    emit changed();
}

QString SubtitleSession::unreadableText()
{
    return L10n::active()->pick(QStringLiteral("This subtitle file couldn't be read."),
                                QStringLiteral("Bu altyazı dosyası okunamadı."));
}

// Clears the session's own state and sends nothing to a player. With _shownTitle empty, the next
// showExternal looks for no earlier track to remove.
void SubtitleSession::reset()
{
    _external.reset();
    _shownTitle.clear();
    _delay = 0;
    emit changed();
}

// The stepped and limited value is stored even without a player, so that follow can send it once
// one arrives.
void SubtitleSession::setDelay(MpvPlayer *player, double seconds)
{
    _delay = steppedDelay(seconds, kDelayLimit);
    _player = player;
    emit changed();
    if (player)
        player->setProperty(QStringLiteral("sub-delay"), oneDecimal(_delay));
}

void SubtitleSession::follow(MpvPlayer *player)
{
    if (!player || player == _player)
        return;
    _player = player;
    // A new player starts without delay: only another one needs sending.
    if (_delay != 0)
        setDelay(player, _delay);
}

// The language is the part just before the extension: "Film.tr.srt" splits into film, tr and srt,
// and "tr" is normalized. "Film.srt" has only two parts and gives no language.
std::optional<QString> SubtitleSession::guessLanguage(const QString &fileName)
{
    const QStringList parts = fileName.toLower().split(QLatin1Char('.'));
    if (parts.size() <= 2)
        return std::nullopt;
    return normalizeLangCode(parts.at(parts.size() - 2));
}

// Returns either the subtitle or an error text, never both. The name is checked before the file is
// touched, and the size before the content is read, so an oversized file is not loaded into
// memory.
std::pair<std::optional<ExternalSubtitle>, std::optional<QString>> SubtitleSession::readDeviceFile(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : name.mid(dot + 1).toLower();
    if (!extensions().contains(extension))
        return {std::nullopt, unreadableText()};
    QFile file(path);
    // QFile reports size 0 for a missing file, so that case passes here and ends at the failed
    // open below.
    if (file.size() > kMaxFileBytes)
        return {std::nullopt, L10n::active()->pick(QStringLiteral("This file is too big for a subtitle."),
                                                   QStringLiteral("Bu dosya altyazı için çok büyük."))};
    if (!file.open(QIODevice::ReadOnly))
        return {std::nullopt, unreadableText()};
    ExternalSubtitle subtitle;
    subtitle.name = name;
    subtitle.bytes = file.readAll();
    // readAll has no failure result of its own and may return only part of the content, so the
    // error state has to be asked for.
    if (file.error() != QFileDevice::NoError)
        return {std::nullopt, unreadableText()};
    return {subtitle, std::nullopt};
}

// Finds the track by its title, because _hand gives sub-add the subtitle's name as the title. The
// "auto" and "no" entries are choices, not tracks, and are skipped.
std::optional<SheetTrack> SubtitleSession::extTrack(const MpvPlayer *player) const
{
    if (!_external || !player)
        return std::nullopt;
    for (const SheetTrack &track : tracksOf(player->trackList(), QStringLiteral("sub"))) {
        if (track.id != u"auto" && track.id != u"no" && track.title == _external->name)
            return track;
    }
    return std::nullopt;
}

// A selected track with data set counts as the external one as long as the session holds a
// subtitle. Otherwise the track found by title must be the selected one.
bool SubtitleSession::extSelected(const MpvPlayer *player) const
{
    if (!player)
        return false;
    const QList<SheetTrack> tracks = tracksOf(player->trackList(), QStringLiteral("sub"));
    const QString current = selectedTrackId(tracks);
    for (const SheetTrack &track : tracks) {
        if (track.id == current && track.data && track.id != u"auto")
            return _external.has_value();
    }
    const std::optional<SheetTrack> ext = extTrack(player);
    return ext && ext->id == current;
}

QCoro::Task<bool> SubtitleSession::_hand(QPointer<MpvPlayer> player, QString text, QString title,
                                         std::optional<QString> language)
{
    if (!player)
        co_return false;
    // A random name readable by the owner only: the subtitle's own name
    // never becomes a path.
    auto file = std::make_unique<QTemporaryFile>(QDir::temp().filePath(QStringLiteral("zelvo-sub-XXXXXX.srt")));
    if (!file->open())
        co_return false;
    const QByteArray bytes = text.toUtf8();
    // write may only fill the buffer, so flush is needed to learn whether the bytes reached the
    // file.
    const bool written = file->write(bytes) == bytes.size() && file->flush();
    const QString path = file->fileName();
    file->close();
    // QTemporaryFile deletes its file when destroyed. Keeping the object in _files leaves the path
    // valid for libmpv after this coroutine ends.
    _files.push_back(std::move(file));
    if (!written)
        co_return false;
    QPointer<SubtitleSession> self(this);
    const QVariantList arguments = {QStringLiteral("sub-add"), path, QStringLiteral("select"), title,
                                    language.value_or(QString())};
    const MpvReply reply = co_await player->command(arguments);
    co_return self && reply.ok();
}

// Replaces the track of the last load with the present content of _external. The old track is
// looked up and removed before the new one is added, since both may carry the same title.
QCoro::Task<bool> SubtitleSession::showExternal(QPointer<MpvPlayer> player)
{
    if (!_external || !player)
        co_return false;
    // The track of the previous load, which may carry another file's name.
    std::optional<SheetTrack> previous;
    for (const SheetTrack &track : tracksOf(player->trackList(), QStringLiteral("sub"))) {
        if (track.data && !_shownTitle.isEmpty() && track.title == _shownTitle)
            previous = track;
    }
    const DecodedSubtitle decoded = decodeSubtitle(_external->bytes, encodingSetting(), _languageCode);
    _external->encoding = decoded.encoding;
    // Copied before the first wait: _external can be replaced or reset while the remove command
    // runs.
    const QString name = _external->name;
    QPointer<SubtitleSession> self(this);
    if (previous) {
        // A failure leaves an old track behind, which is harmless.
        const QVariantList remove = {QStringLiteral("sub-remove"), previous->id.toInt()};
        const MpvReply removed = co_await player->command(remove);
        Q_UNUSED(removed);
        if (!self || !player)
            co_return false;
    }
    // Set only now, because the search above needed the title of the previous load.
    _shownTitle = name;
    const bool shown = co_await _hand(player, decoded.text, name, guessLanguage(name));
    if (self)
        emit changed();
    co_return shown;
}

// The subtitle is stored and announced before it is loaded, so it stays in the session even when
// libmpv does not accept it.
QCoro::Task<bool> SubtitleSession::useExternal(QPointer<MpvPlayer> player, ExternalSubtitle subtitle)
{
    _external = std::move(subtitle);
    emit changed();
    co_return co_await showExternal(player);
}

// Leaves _external and _shownTitle alone, so this track is an addition and does not become the one
// that applyEncoding decodes again.
QCoro::Task<bool> SubtitleSession::addTrack(QPointer<MpvPlayer> player, ExternalSubtitle subtitle)
{
    const DecodedSubtitle decoded = decodeSubtitle(subtitle.bytes, encodingSetting(), _languageCode);
    co_return co_await _hand(player, decoded.text, subtitle.name, guessLanguage(subtitle.name));
}

// Shows the subtitle again with the present encoding setting. Because sub-add selects the new
// track, the selection from before is noted first and put back if the external subtitle was not
// the one on screen.
QCoro::Task<> SubtitleSession::applyEncoding(QPointer<MpvPlayer> player)
{
    if (!_external || !player)
        co_return;
    const bool wasShown = extSelected(player);
    const QList<SheetTrack> tracks = tracksOf(player->trackList(), QStringLiteral("sub"));
    const QString current = selectedTrackId(tracks);
    bool currentIsData = false;
    for (const SheetTrack &track : tracks)
        currentIsData = currentIsData || (track.id == current && track.data);
    QPointer<SubtitleSession> self(this);
    co_await showExternal(player);
    if (!self || !player)
        co_return;
    // "auto" would leave the choice to libmpv, which could then keep the track just added, so it
    // is restored as "no".
    if (!wasShown && !currentIsData)
        selectTrack(player, QStringLiteral("sid"), current == u"auto" ? QStringLiteral("no") : current);
}

// Returns the error text, or nothing on success and when the session is gone. A file that can't be
// read leaves the subtitle held so far in place.
QCoro::Task<std::optional<QString>> SubtitleSession::loadFile(QPointer<MpvPlayer> player, QString path)
{
    auto [subtitle, error] = readDeviceFile(path);
    if (!subtitle)
        co_return error;
    _external = std::move(*subtitle);
    emit changed();
    QPointer<SubtitleSession> self(this);
    const bool shown = co_await showExternal(player);
    if (!self)
        co_return std::nullopt;
    if (!shown)
        co_return unreadableText();
    co_return std::nullopt;
}

void SubtitleSession::loadPickedFile(QObject *player, const QUrl &file)
{
    QPointer<SubtitleSession> self(this);
    // The values are passed as parameters, not captured: a coroutine keeps its parameters in its
    // own frame, while captures would be lost with the temporary lambda at the first wait. An
    // empty text in fileLoaded means success.
    [](QPointer<SubtitleSession> session, QPointer<MpvPlayer> mpv, QString path) -> QCoro::Task<> {
        const std::optional<QString> error = co_await session->loadFile(mpv, path);
        if (session)
            emit session->fileLoaded(error.value_or(QString()));
    }(self, qobject_cast<MpvPlayer *>(player), file.isLocalFile() ? file.toLocalFile() : file.toString());
}

void SubtitleSession::useExternalData(QObject *player, const QString &name, const QByteArray &data)
{
    ExternalSubtitle subtitle;
    subtitle.name = name;
    subtitle.bytes = data;
    useExternal(qobject_cast<MpvPlayer *>(player), std::move(subtitle));
}

} // namespace zelvo
