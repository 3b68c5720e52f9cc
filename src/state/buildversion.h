#pragma once

#include <QString>

namespace zelvo {

// The build version: version 1.0.1, build 28. The device check-in sends it
// as the application version.
inline const QString kBuildVersion = QStringLiteral("1.0.1+28");

// The build version as the About rows show it: "1.0.1 (28)"; a version
// without a build part shows as it is.
QString appVersionLabel(const QString &version = kBuildVersion);

} // namespace zelvo
