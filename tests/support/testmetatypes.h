#pragma once

// Column types that several test files of one folder use, declared once:
// the files of a folder compile together.
#include <QMetaType>
#include <QString>

#include <optional>

Q_DECLARE_METATYPE(std::optional<QString>)
