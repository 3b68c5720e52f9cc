#pragma once

#include <QCborMap>
#include <QCborValue>

namespace zelvo {

class SettingsStore;

// The settings that travel with a handoff, each key with its own check.
// For an object: only the members whose key has a check that the value
// passes (the values of "subtitleStyle" and "langPrefs" are read and
// written back); empty for anything else. Prefixed keys ("sort_",
// "matchFilter_", "onlyMatch_") need a section word of 1 to 20 lower-case
// letters after the prefix.
QCborMap portableSettings(const QCborValue &value);

// What this device sends: the fixed keys read with their defaults, the
// OMDb key only when set, every stored prefixed key, all through
// portableSettings (so a picture backdrop stays home).
QCborMap exportPortableSettings(const SettingsStore &store);

} // namespace zelvo
