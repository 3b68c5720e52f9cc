/*
 * Forwards QML calls to the free address functions and returns their results as text.
 */
#include "ui/kit/images/netimagesource.h"

#include "ui/kit/images/netimageurl.h"

namespace zelvo {

QString NetImageSource::sizedImageUrl(const QString &url, bool large) const
{
    // Unqualified, the name would find this member and call itself without end.
    return zelvo::sizedImageUrl(url, large);
}

QString NetImageSource::sourceFor(const QString &url, bool large) const
{
    return netImageSource(url, large).toString(QUrl::FullyEncoded);
}

} // namespace zelvo
