/*
 * Presents the subtitle sheet from three sources: the player's track list, the session's file and
 * delay, and the stored encoding and size. Rows and texts are worked out afresh at each read, and
 * `changed` from the session or the settings store makes the view read them again. Choices go the
 * other way, to the player, the session or the store. Size and encoding changes also emit
 * `subtitlesChanged`, the encoding one only after the file has been decoded again.
 */
#include "ui/player/sheets/subtitlesheetmodel.h"

#include "data/settings/settingsstore.h"
#include "player/subtitles/subtitleencoding.h"
#include "ui/kit/l10n.h"
#include "ui/kit/settingssource.h"
#include "ui/player/sheets/subtitlestylemodel.h"

#include <cmath>

namespace zelvo {

SubtitleSheetModel::SubtitleSheetModel(QObject *parent)
    : TrackSheetModel(QStringLiteral("sid"), QStringLiteral("sub"), parent)
{
    if (SettingsStore *settings = appSettingsStore())
        connect(settings, &SettingsStore::changed, this, &TrackSheetModel::changed);
}

void SubtitleSheetModel::setSession(SubtitleSession *session)
{
    if (session == _session)
        return;
    // The old connection goes first, or the sheet would keep reacting to a session it no longer
    // shows. Disconnecting an empty connection does nothing.
    disconnect(_sessionWatch);
    _session = session;
    if (session)
        _sessionWatch = connect(session, &SubtitleSession::changed, this, &TrackSheetModel::changed);
    emit changed();
}

// The stream's own rows: "auto" is not offered, and the session's file is left out because it has
// a row of its own.
QList<SheetTrack> SubtitleSheetModel::listed() const
{
    const std::optional<SheetTrack> ext = _session ? _session->extTrack(_player) : std::nullopt;
    QList<SheetTrack> kept;
    for (const SheetTrack &track : tracks()) {
        if (track.id != u"auto" && !(ext && ext->id == track.id))
            kept.append(track);
    }
    return kept;
}

QString SubtitleSheetModel::title() const
{
    QStringList ids;
    for (const SheetTrack &track : listed())
        ids.append(track.id);
    // The file counts as one even before the player lists its track, and never twice, since
    // listed() leaves that track out. Two pickable tracks and a file give 3.
    const int n = pickableTrackCount(ids) + (_session && _session->hasExternal() ? 1 : 0);
    return L10n::active()->pick(QStringLiteral("Subtitles (%1)"), QStringLiteral("Altyazı (%1)")).arg(n);
}

// True when the list has no "no" entry, so the view adds an off row without doubling one. Also
// true for an empty list.
bool SubtitleSheetModel::offRow() const
{
    const QList<SheetTrack> tracks = listed();
    return std::none_of(tracks.cbegin(), tracks.cend(), [](const SheetTrack &t) { return t.id == u"no"; });
}

QVariantList SubtitleSheetModel::rows() const
{
    const L10nPtr l = L10n::active();
    const QString current = currentId();
    // While the file is showing no stream row is marked, even if its id equals the current one.
    // extSelected can be true for a track that listed() keeps because its title differs from the
    // file's name.
    const bool extShown = externalMarked();
    QVariantList rows;
    for (const SheetTrack &track : listed()) {
        rows.append(QVariantMap{{QStringLiteral("id"), track.id},
                                {QStringLiteral("name"), trackDisplayName(*l, track.id, track.title, track.language)},
                                {QStringLiteral("marked"), !extShown && track.id == current}});
    }
    return rows;
}

QVariantList SubtitleSheetModel::delaySteps() const
{
    return stepsWith(QStringLiteral("Subtitle delay %1 s"), QStringLiteral("Altyazı gecikmesi %1 sn"),
                     QStringLiteral("subtitleDelay"));
}

QString SubtitleSheetModel::delayText() const { return secondsText(_session ? _session->delay() : 0.0); }

QString SubtitleSheetModel::externalRow() const
{
    if (!_session || !_session->hasExternal())
        return {};
    return L10n::active()->pick(QStringLiteral("%1 (file)"), QStringLiteral("%1 (dosya)")).arg(_session->externalName());
}

bool SubtitleSheetModel::externalMarked() const { return _session && _session->extSelected(_player); }

QString SubtitleSheetModel::encoding() const
{
    SettingsStore *settings = appSettingsStore();
    return settings ? settings->subtitleEncoding() : QStringLiteral("auto");
}

QString SubtitleSheetModel::encodingLine() const
{
    std::optional<QString> resolved;
    // externalMarked() is true only with a session that holds a file, so both dereferences are
    // valid. With a stream track showing there is no decoded encoding to name.
    if (externalMarked())
        resolved = _session->external()->encoding;
    return subtitleEncodingLabel(*L10n::active(), encoding(), resolved);
}

namespace {

// Without a store the size counts as 1.0, which reads as "100%".
double storedScale()
{
    SettingsStore *settings = appSettingsStore();
    return settings ? settings->subtitleScale() : 1.0;
}

} // namespace

// Rounded, not truncated: 1.15 * 100 comes out just below 115 in floating point and would
// otherwise show as 114%.
QString SubtitleSheetModel::scaleText() const { return QStringLiteral("%1%").arg(std::lround(storedScale() * 100)); }
bool SubtitleSheetModel::canSmaller() const { return storedScale() > SubtitleStyle::kMinScale; }
bool SubtitleSheetModel::canLarger() const { return storedScale() < SubtitleStyle::kMaxScale; }

void SubtitleSheetModel::select(const QString &id)
{
    if (id == u"no")
        _fallback = id;
    selectTrack(_player, QStringLiteral("sid"), id);
}

// A track the player still lists only needs selecting, with no new decoding. A player that does
// not have it, such as a new one after a channel switch, gets the file through showExternal, and
// the session emits `changed` when that ends.
void SubtitleSheetModel::selectExternal()
{
    if (!_session || !_session->hasExternal())
        return;
    if (const std::optional<SheetTrack> ext = _session->extTrack(_player)) {
        selectTrack(_player, QStringLiteral("sid"), ext->id);
        return;
    }
    _session->showExternal(_player);
}

// The sum is not checked here, because the session clamps it: at 60 another step up stays at 60.
void SubtitleSheetModel::stepDelay(double step)
{
    if (_session)
        _session->setDelay(_player, _session->delay() + step);
}

// Emits only `subtitlesChanged`; the refresh of the size text rests on the constructor's
// connection to the settings store.
void SubtitleSheetModel::stepScale(int direction)
{
    SettingsStore *settings = appSettingsStore();
    if (!settings)
        return;
    settings->setSubtitleScale(SubtitleStyleModel::steppedScale(settings->subtitleScale(), direction));
    emit subtitlesChanged();
}

void SubtitleSheetModel::chooseEncoding(const QString &id)
{
    SettingsStore *settings = appSettingsStore();
    if (!settings || id == settings->subtitleEncoding())
        return;
    // Stored before the decoding starts, because the session reads the encoding from the settings,
    // not from an argument.
    settings->setSubtitleEncoding(id);
    QPointer<SubtitleSheetModel> self(this);
    // Everything is passed as a parameter so that it lives in the coroutine's frame. The session
    // finishes its work even if the sheet closes meanwhile; only the signals are then skipped.
    [](QPointer<SubtitleSheetModel> model, QPointer<SubtitleSession> session, QPointer<MpvPlayer> player) -> QCoro::Task<> {
        if (session)
            co_await session->applyEncoding(player);
        // Emitted after the wait, when the session holds the encoding of the new decoding. Without
        // a session both signals still go out, since the setting itself changed.
        if (model) {
            emit model->changed();
            emit model->subtitlesChanged();
        }
    }(self, _session, _player);
}

QVariantList SubtitleSheetModel::encodings()
{
    const L10nPtr l = L10n::active();
    QVariantList rows;
    for (const SubtitleEncoding &e : SubtitleEncoding::all())
        rows.append(QVariantMap{{QStringLiteral("id"), e.id}, {QStringLiteral("label"), subtitleEncodingLabel(*l, e.id)}});
    return rows;
}

// Counts the same list that encodings() walks, so the number matches the rows.
QString SubtitleSheetModel::encodingTitle()
{
    return L10n::active()->pick(QStringLiteral("Character Encoding (%1)"), QStringLiteral("Karakter Kodlaması (%1)"))
        .arg(SubtitleEncoding::all().size());
}

QString SubtitleSheetModel::encodingHint()
{
    return L10n::active()->pick(
        QStringLiteral("Fixes wrong letters in subtitles (e.g. þ ð ý instead of ş ğ ı)."),
        QStringLiteral("Altyazıdaki bozuk harfleri düzeltir (ör. ş ğ ı yerine þ ð ý görünüyorsa)."));
}

} // namespace zelvo
