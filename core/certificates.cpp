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

QString firstValue(const QString& siteName, const QString& key) {
    try {
        return tb::SiteStore().firstRecordValue(siteName, key);
    } catch (const tb::Error&) {
        return {}; // an unreadable list counts as not accepted: the operator is asked
    }
}
} // namespace

bool IsSSLCertificateAccepted(const QString& siteName) {
    TraceHook("IsSSLCertificateAccepted");
    return acceptedValue(firstValue(siteName, kAccepted));
}

void AddSSLCertificateAccepted(const QString& siteName, const QString& fingerprint) {
    TraceHook("AddSSLCertificateAccepted");
    try {
        tb::SiteStore().setFirstRecordValues(siteName, {{kAccepted, QStringLiteral("1")}, {kFingerprint, fingerprint}});
    } catch (const tb::Error&) {
    }
}

void RemoveSSLCertificateAccepted(const QString& siteName) {
    TraceHook("RemoveSSLCertificateAccepted");
    try {
        if (!tb::SiteStore().setFirstRecordValues(siteName,
                                                  {{kAccepted, QStringLiteral("0")}, {kFingerprint, QString()}}))
            return;
    } catch (const tb::Error&) {
        return;
    }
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
