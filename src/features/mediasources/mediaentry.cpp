/*
 * Decides whether a listed member is a video, an image or other media, and gives members a sort
 * order. A folder is none of these kinds. Hints from the server come before the extension
 * patterns, which are tried on the name first and, for videos and images, on the URL's path
 * second.
 */
#include "features/mediasources/mediaentry.h"

#include "core/textfold.h"

#include <QUrl>

namespace zelvo {

namespace {
constexpr auto kExtOptions = QRegularExpression::CaseInsensitiveOption;

// The path of a URL, or the text itself when it does not parse.
QString urlPath(const QString &url)
{
    // The patterns are anchored at the end, so a query would hide the extension: "a.mkv?x=1" is
    // cut to "a.mkv" here.
    const QUrl parsed(url);
    return parsed.isValid() ? parsed.path() : url;
}
} // namespace

const QRegularExpression &MediaEntry::_videoExt()
{
    static const QRegularExpression pattern(
        QStringLiteral("\\.(mkv|mp4|m4v|avi|mov|webm|ts|m2ts|mts|mpg|mpeg|flv|wmv|3gp|vob|ogv|divx|asf)$"), kExtOptions);
    return pattern;
}

const QRegularExpression &MediaEntry::_audioExt()
{
    static const QRegularExpression pattern(QStringLiteral("\\.(mp3|flac|aac|m4a|ogg|oga|wav|wma|opus|ape)$"),
                                            kExtOptions);
    return pattern;
}

const QRegularExpression &MediaEntry::_imageExt()
{
    static const QRegularExpression pattern(QStringLiteral("\\.(jpe?g|png|gif|webp|bmp|heic|heif)$"), kExtOptions);
    return pattern;
}

bool MediaEntry::isVideo() const
{
    if (isDir)
        return false;
    // A set hint is final both ways: with false, even "a.mkv" is no video.
    if (videoHint)
        return *videoHint;
    if (_videoExt().match(name).hasMatch())
        return true;
    return url && _videoExt().match(urlPath(*url)).hasMatch();
}

bool MediaEntry::isImage() const
{
    if (isDir)
        return false;
    // This hint can only confirm; when it is false, name and URL still decide.
    if (imageHint || _imageExt().match(name).hasMatch())
        return true;
    return url && _imageExt().match(urlPath(*url)).hasMatch();
}

bool MediaEntry::isMedia() const
{
    if (isDir)
        return false;
    return isVideo() || _audioExt().match(name).hasMatch();
}

int compareMediaEntries(const MediaEntry &a, const MediaEntry &b)
{
    if (a.isDir != b.isDir)
        return a.isDir ? -1 : 1;
    const int byName = naturalCompare(a.name, b.name);
    if (byName != 0)
        return byName;
    // Ids settle equal names, so the order does not depend on how the server listed them.
    return a.id.compare(b.id);
}

} // namespace zelvo
