#pragma once
// The saved acceptance of a site's server certificate: SSL_ACCEPTED of the
// site's record, and the certificate it was given for (SSL_FINGERPRINT, the
// SHA-256 digest as colon-separated upper-case hex pairs).

#include <QByteArray>
#include <QString>

// The first record of that name has SSL_ACCEPTED set (neither empty nor "0").
bool IsSSLCertificateAccepted(const QString& siteName);
// Sets SSL_ACCEPTED to "1" and pins the certificate by its fingerprint;
// nothing when no record has that name.
void AddSSLCertificateAccepted(const QString& siteName, const QString& fingerprint = QString());
// Sets SSL_ACCEPTED to "0", forgets the fingerprint and says so; nothing
// (and no message) when no record has that name.
void RemoveSSLCertificateAccepted(const QString& siteName);

namespace tb {
// "AB:CD:..." of a DER certificate's SHA-256 digest.
QString CertificateFingerprint(const QByteArray& sha256Digest);

enum class SavedAcceptance {
    None,      // never accepted (or reset): ask
    Matches,   // accepted for this very certificate: go on silently
    Unpinned,  // accepted before fingerprints were kept: go on and pin this one
    Different, // accepted for another certificate: ask again
};
SavedAcceptance CheckSavedAcceptance(const QString& siteName, const QString& fingerprint);
} // namespace tb
