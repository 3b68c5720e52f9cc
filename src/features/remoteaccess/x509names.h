#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

namespace zelvo {

// The names out of a certificate's DER bytes, read by scanning for the two
// object identifiers rather than by a full ASN.1 parse: the certificate comes
// from a server nobody vouched for, and only its names are wanted. Nothing
// here throws on bad input.
struct X509Names {
    // The last commonName attribute: the subject's, which follows the issuer's.
    static std::optional<QString> commonNameFromDer(const QByteArray &der);
    // The dNSNames of the first readable subjectAltName extension.
    static QStringList subjectAltNames(const QByteArray &der);
    // "CN=" in a platform subject text ("/C=DE/CN=nas.example.net", "CN=a, O=b").
    static std::optional<QString> commonName(const QString &subjectText);

    // A DER length at offset: (length, start of the contents), or none.
    static std::optional<std::pair<int, int>> _len(const QByteArray &der, int offset);
};

} // namespace zelvo
