#pragma once

#include <QByteArray>
#include <functional>

namespace zelvo::smb {

// Where the SMB client takes every random byte (client challenge, exported
// session key, client GUID), one byte at a time. By default the system's
// cryptographically secure generator; a test hands in a fixed source so the
// messages it checks come out the same on every run.
class SmbRandom {
public:
    using ByteSource = std::function<quint8()>;

    SmbRandom();
    explicit SmbRandom(ByteSource source);

    QByteArray bytes(int count) const;

private:
    ByteSource _source;
};

} // namespace zelvo::smb
