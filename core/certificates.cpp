#include "core/certificates.h"

#include "core/seams.h"
#include "core/siterecords.h"
#include "core/trace.h"

namespace {
const QString kAccepted = QStringLiteral("SSL_ACCEPTED");
const QString kFingerprint = QStringLiteral("SSL_FINGERPRINT");

bool acceptedValue(const QString& v) {
    return !v.isEmpty() && v != QLatin1String("0");
}

// An unreadable list counts as not accepted: the operator is asked about
// the certificate, and the site manager reports the list when it reads it.
QString firstValue(const QString& siteName, const QString& key) {
    return tb::SiteStore().firstRecordValue(siteName, key);
}
} // namespace

bool IsSSLCertificateAccepted(const QString& siteName) {
    TraceHook("IsSSLCertificateAccepted");
    return acceptedValue(firstValue(siteName, kAccepted));
}

void AddSSLCertificateAccepted(const QString& siteName, const QString& fingerprint) {
    TraceHook("AddSSLCertificateAccepted");
    // Nothing to report when this stores nothing: a failed write already went
    // to the INI failure handler, and the operator is asked again at the next logon.
    tb::SiteStore().setFirstRecordValues(siteName, {{kAccepted, QStringLiteral("1")}, {kFingerprint, fingerprint}});
}

void RemoveSSLCertificateAccepted(const QString& siteName) {
    TraceHook("RemoveSSLCertificateAccepted");
    // When nothing was reset, a failed write already went to the INI failure
    // handler (or no record has that name); only the success box stays away.
    if (!tb::SiteStore().setFirstRecordValues(siteName, {{kAccepted, QStringLiteral("0")}, {kFingerprint, QString()}}))
        return;
    tb::MsgBox(QStringLiteral("Certificate succesfully resetted"), QStringLiteral("Reset certificate"),
               tb::MsgIcon::Information, tb::MsgButtons::OkCancel);
}

namespace tb {

QString CertificateFingerprint(const QByteArray& sha256Digest) {
    return QString::fromLatin1(sha256Digest.toHex(':').toUpper());
}

SavedAcceptance CheckSavedAcceptance(const QString& siteName, const QString& fingerprint) {
    if (!IsSSLCertificateAccepted(siteName))
        return SavedAcceptance::None;
    const QString pinned = firstValue(siteName, kFingerprint);
    if (pinned.isEmpty())
        return SavedAcceptance::Unpinned;
    return pinned.compare(fingerprint, Qt::CaseInsensitive) == 0 ? SavedAcceptance::Matches
                                                                 : SavedAcceptance::Different;
}

} // namespace tb
