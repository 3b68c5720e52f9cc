#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringView>
#include <optional>

class QWindow;

namespace zelvo {

// Search form of a text: Turkish and common Latin accents folded, lower case.
QString normalizeForSearch(QStringView text);

// The per-code-unit fold that naturalCompare uses.
char16_t foldForSort(char16_t unit);

// Natural order of names: digit runs by value, letters folded; -1, 0 or 1.
int naturalCompare(QStringView a, QStringView b);

// A year 1920..2039 at the end of a title (or in parentheses anywhere).
std::optional<int> extractYear(QStringView title);

// The trailing-year pattern: a title's year at its end.
const QRegularExpression &yearRegex();

// A name usable as a file or folder name.
QString fileSafeName(QStringView text);

// "512 B", "1.5 KB", "150 MB"; empty below 1.
QString formatBytes(qint64 bytes);

bool isWindowFullscreen(const QWindow *window);
void setWindowFullscreen(QWindow *window, bool enter);

namespace Links {
QString appTerms(const QString &languageCode);
QString privacyFor(const QString &languageCode);
} // namespace Links

} // namespace zelvo
