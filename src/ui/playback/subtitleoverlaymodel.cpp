/*
 * Feeds the subtitle overlay with text, colours and sizes, and creates that overlay for television
 * video. Text flows from the player's signal through takeLines, which keeps the raw lines, to
 * refresh, which has the cue object turn them into the displayed string. Style changes rebuild a
 * derived text style that the getters read, while view size only affects the font size. Changing
 * the player or the selected subtitle track discards what the cue object decided for the earlier
 * one.
 */
#include "ui/playback/subtitleoverlaymodel.h"

#include "player/mpv/mpvplayer.h"
#include "player/slots/tvvideo.h"
#include "data/settings/settingsstore.h"
#include "state/appstate.h"
#include "ui/kit/l10n.h"

#include <QCborMap>
#include <QCborValue>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>

namespace zelvo {

namespace {

// fromRgba keeps the top byte as alpha, where the QColor constructor taking a QRgb would ignore
// it: 0x80000000 stays half-transparent black.
QColor argb(quint32 value)
{
    return QColor::fromRgba(value);
}

// The selected primary subtitle track of a libmpv track list, or none.
std::optional<QString> selectedSubtitle(const QVariantList &tracks)
{
    // Two subtitle tracks can be selected at once; a main-selection of 0 marks the primary one,
    // and a track without that entry counts as 0.
    for (const QVariant &entry : tracks) {
        const QVariantMap track = entry.toMap();
        if (track.value(QStringLiteral("type")).toString() == u"sub" && track.value(QStringLiteral("selected")).toBool()
            && track.value(QStringLiteral("main-selection"), 0).toInt() == 0)
            return track.value(QStringLiteral("id")).toString();
    }
    return std::nullopt;
}

} // namespace

// The text style is computed from _style in the initializer list, so _style must stay declared
// before _textStyle in the class.
SubtitleOverlayModel::SubtitleOverlayModel(QObject *parent)
    : QObject(parent)
    , _textStyle(textStyle(_style))
    , _hint(L10n::active()->localeName())
{
}

SubtitleOverlayModel::~SubtitleOverlayModel()
{
    for (const QMetaObject::Connection &c : std::as_const(_subscriptions))
        disconnect(c);
}

QObject *SubtitleOverlayModel::player() const
{
    return _player.data();
}

void SubtitleOverlayModel::setPlayer(QObject *player)
{
    // An object that is not an MpvPlayer casts to null, which detaches the current player.
    auto *mpv = qobject_cast<MpvPlayer *>(player);
    if (mpv == _player)
        return;
    _player = mpv;
    follow();
    emit playerChanged();
}

// Moves all listening to the current player. The old connections, the cue's decision and the track
// id are cleared before takeLines reads the new text, so nothing decided for the previous player
// is applied to it.
void SubtitleOverlayModel::follow()
{
    for (const QMetaObject::Connection &c : std::as_const(_subscriptions))
        disconnect(c);
    _subscriptions.clear();
    _cue.forget();
    _trackId.reset();
    if (_player) {
        // Recording the track now keeps the first stateChanged from passing for a track change and
        // discarding the decision again.
        _trackId = selectedSubtitle(_player->trackList());
        _subscriptions.append(
            connect(_player, &MpvPlayer::subtitleTextChanged, this, &SubtitleOverlayModel::takeLines));
        _subscriptions.append(
            connect(_player, &MpvPlayer::stateChanged, this, &SubtitleOverlayModel::trackMayHaveChanged));
    }
    // Needed without a player too: the lines then become empty and the old subtitle does not stay
    // on screen.
    takeLines();
}

void SubtitleOverlayModel::takeLines()
{
    _lines = _player ? _player->subtitleText().split(u'\n') : QStringList();
    refresh();
}

void SubtitleOverlayModel::trackMayHaveChanged()
{
    // stateChanged also arrives when the track is the same, so the ids are compared; forgetting
    // each time would lose the decision made once per track.
    const std::optional<QString> track = selectedSubtitle(_player ? _player->trackList() : QVariantList());
    if (track == _trackId)
        return;
    // Another track may be in another code page.
    _trackId = track;
    _cue.forget();
}

void SubtitleOverlayModel::refresh()
{
    const QString text = _cue.text(_lines, _hint);
    if (text == _text)
        return;
    _text = text;
    emit textChanged();
}

void SubtitleOverlayModel::setEncoding(const QString &encoding)
{
    if (encoding == _cue.encoding())
        return;
    // The raw lines are still held in _lines, so the new encoding is applied to the subtitle on
    // screen without waiting for the next one.
    _cue.setEncoding(encoding);
    refresh();
    emit encodingChanged();
}

QVariantMap SubtitleOverlayModel::style() const
{
    return _style.toJson().toVariantMap();
}

void SubtitleOverlayModel::setStyle(const QVariantMap &style)
{
    // Parsing first means that setSubtitleStyle compares whole styles, not the maps QML passed.
    setSubtitleStyle(SubtitleStyle::fromJson(QCborMap::fromVariantMap(style)));
}

void SubtitleOverlayModel::setSubtitleStyle(const SubtitleStyle &style)
{
    if (style == _style)
        return;
    _style = style;
    // Must be rebuilt before the signals, as bindings read colour, weight and shadows from it at
    // once. The font size depends on the style as well but notifies through layoutChanged, hence
    // both signals.
    _textStyle = textStyle(_style);
    emit styleChanged();
    emit layoutChanged();
}

void SubtitleOverlayModel::setHint(const QString &hint)
{
    if (hint == _hint)
        return;
    _hint = hint;
    emit hintChanged();
}

void SubtitleOverlayModel::setViewWidth(double width)
{
    if (width == _width)
        return;
    _width = width;
    emit layoutChanged();
}

void SubtitleOverlayModel::setViewHeight(double height)
{
    if (height == _height)
        return;
    _height = height;
    emit layoutChanged();
}

double SubtitleOverlayModel::fontSize() const
{
    // A text item refuses a size below one pixel.
    return std::max(1.0, _textStyle.fontSize * subtitleViewScale(_width, _height));
}

QColor SubtitleOverlayModel::color() const
{
    return argb(_textStyle.color);
}

QColor SubtitleOverlayModel::backgroundColor() const
{
    return _textStyle.background ? argb(*_textStyle.background) : QColor(Qt::transparent);
}

QColor SubtitleOverlayModel::outlineColor() const
{
    return argb(_style.outlineColor);
}

QVariantList SubtitleOverlayModel::shadows() const
{
    QVariantList offsets;
    for (const SubtitleTextStyle::Shadow &shadow : _textStyle.shadows)
        offsets.append(shadow.offset);
    return offsets;
}

void SubtitleOverlayModel::installForTelevision()
{
    // The factory is stored and runs later, so it looks up the engine and settings at each call.
    // It returns null when there is no engine or the component cannot be created.
    MediaKitVideo::overlayFactory = [](MediaKitVideo *video, QQuickItem *parent) -> QQuickItem * {
        // An item created from C++ may have no QML engine of its own; the window's content item is
        // tried next.
        QQmlEngine *engine = qmlEngine(parent);
        if (!engine && parent->window())
            engine = qmlEngine(parent->window()->contentItem());
        if (!engine)
            return nullptr;
        QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Zelvo/Playback/SubtitleOverlay.qml")));
        // Style and encoding are read once, when the overlay is created; of these properties only
        // bottomInset is updated afterwards.
        const bool settings = AppState::instance().hasSettings();
        const QVariantMap properties = {
            {QStringLiteral("player"), QVariant::fromValue<QObject *>(video->player())},
            {QStringLiteral("style"),
             settings ? AppState::instance().settings().subtitleStyle().toJson().toVariantMap() : QVariantMap()},
            {QStringLiteral("encoding"),
             settings ? AppState::instance().settings().subtitleEncoding() : QStringLiteral("auto")},
            {QStringLiteral("bottomInset"), video->subtitleInset()},
        };
        auto *overlay = qobject_cast<QQuickItem *>(component.createWithInitialProperties(properties));
        if (!overlay) {
            qWarning().noquote() << component.errorString();
            return nullptr;
        }
        // The visual parent places the overlay in the scene but does not own it; the QObject
        // parent set next deletes it together with that item.
        overlay->setParentItem(parent);
        overlay->setParent(parent);
        // With the overlay as context object the connection ends when the overlay is destroyed, so
        // the lambda never uses a dead pointer.
        QObject::connect(video, &TvVideo::changed, overlay,
                         [overlay, video] { overlay->setProperty("bottomInset", video->subtitleInset()); });
        return overlay;
    };
}

} // namespace zelvo
