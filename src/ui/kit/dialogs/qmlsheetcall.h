#pragma once

#include <QJSValue>
#include <QQuickItem>
#include <QString>
#include <QVariant>
#include <functional>

namespace zelvo {

// Calls <singleton>.<method>(anchor, arguments…, done) of a QML module in
// the anchor's engine, for C++ hooks that open an area's own sheets from a
// layer below it (which does not import that module). done gets the
// sheet's answer once; a missing engine, module or method answers at once
// as dismissed (an invalid QVariant). tag names the log lines.
void callQmlSheet(QQuickItem *anchor, const QString &module, const QString &singleton, const QString &method,
                  QJSValueList arguments, const std::function<void(const QVariant &)> &done,
                  const char *tag = "settings");

} // namespace zelvo
