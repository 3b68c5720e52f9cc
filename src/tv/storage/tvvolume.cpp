#include "tv/storage/tvvolume.h"

namespace zelvo {

QString tvDiskIssueName(TvDiskIssue issue)
{
    switch (issue) {
    case TvDiskIssue::none:
        return QStringLiteral("none");
    case TvDiskIssue::readOnly:
        return QStringLiteral("readOnly");
    case TvDiskIssue::fat32:
        return QStringLiteral("fat32");
    case TvDiskIssue::unreadable:
        return QStringLiteral("unreadable");
    }
    return {};
}

TvDiskFormat tvDiskFormatOf(const std::optional<QString> &fs)
{
    if (!fs)
        return TvDiskFormat::unknown;
    const QString name = fs->toLower();
    if (name.isEmpty() || name == u"fuseblk")
        return TvDiskFormat::unknown;
    if (name == u"vfat" || name == u"msdos" || name == u"fat" || name == u"fat32")
        return TvDiskFormat::fat32;
    if (name == u"exfat" || name == u"texfat" || name == u"sdfat")
        return TvDiskFormat::exfat;
    if (name == u"ntfs" || name == u"ntfs3" || name == u"tntfs" || name == u"ufsd")
        return TvDiskFormat::ntfs;
    return TvDiskFormat::other;
}

bool isTvDocumentUri(const QString &text)
{
    return text.startsWith(QLatin1String("content://"));
}

QString TvVolume::toString() const
{
    QString text = QStringLiteral("TvVolume(") + id + QStringLiteral(", ") + label;
    if (readOnly)
        text += QStringLiteral(", ro");
    if (fs)
        text += QStringLiteral(", ") + *fs;
    return text + u')';
}

size_t qHash(const TvVolume &volume, size_t seed)
{
    return qHashMulti(seed, volume.id, volume.dir, volume.readOnly, volume.label, volume.fs.value_or(QString()),
                      volume.fs.has_value(), volume.total.value_or(-1));
}

QString TvUnreadableDisk::toString() const
{
    return QStringLiteral("TvUnreadableDisk(") + id + QStringLiteral(", ") + label + u')';
}

} // namespace zelvo
