#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace zelvo {

class AppLocalizations;

enum class SubtitleRegion { unicode, turkish, western, central, cyrillic, russian, greek, hebrew, arabic };

// A character encoding a user can choose for subtitle text; the setting
// "subEncoding" holds its id.
struct SubtitleEncoding {
    QString id;
    QString label;
    std::optional<SubtitleRegion> region; // none for "auto"

    // "auto", "utf-8" and the 13 legacy code pages, in the order of the
    // encoding lists.
    static const QList<SubtitleEncoding> &all();
};

struct DecodedSubtitle {
    QString text;
    QString encoding; // "utf-8", "utf-16" or a code-page id
};

// A subtitle file's text: byte-order marks first, then valid UTF-8 (even
// when a code page was chosen), then the chosen code page or a guessed one.
// hint: the subtitle's or the interface's language code.
DecodedSubtitle decodeSubtitle(const QByteArray &bytes, const QString &chosen,
                               const std::optional<QString> &hint = std::nullopt);
// The code page the bytes were most likely written in.
QString guessCodepage(const QByteArray &bytes, const std::optional<QString> &hint = std::nullopt);
// id must be one of the code pages (isLegacyCodepage).
QString decodeCodepage(const QByteArray &bytes, const QString &id);
bool isLegacyCodepage(const QString &id);
// A line that reached the screen read as Latin-1, read again through the
// code page; unchanged when it holds characters above 255 or id is none.
QString redecodeLine(const QString &line, const QString &id);
// Subtitle text as libmpv passes it on, in the bytes of the file: UTF-8
// when it is valid UTF-8, else byte for byte (Latin-1), which the overlay
// can read again through the right code page.
QString subtitleTextFromBytes(const QByteArray &bytes);
// True when the line looks like code-page text that was read as Latin-1.
bool looksMisdecoded(const QString &line, bool automatic);

// The entry with that id, the "auto" entry when none has it.
const SubtitleEncoding &subtitleEncodingById(const QString &id);
QString subtitleRegionName(const AppLocalizations &l, SubtitleRegion region);
// "Windows-1254 (Turkish)", "Automatic (Windows-1251)", "Automatic".
QString subtitleEncodingLabel(const AppLocalizations &l, const QString &id,
                              const std::optional<QString> &resolved = std::nullopt);

} // namespace zelvo
