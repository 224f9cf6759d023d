/*
 * Fetches the version file from the program's web site with one bounded GET, then cuts the newest
 * version and its download address out of the text. FetchText waits in a nested event loop until
 * the reply finishes. A timer and a size cap can each abort the reply, and the reason they record
 * takes priority over any status or transfer error. ParseVersionFile and IsWebAddress only work on
 * text.
 */
#include "core/webversion.h"

#include "core/constants.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace tb {
namespace {

// Every FetchText call uses this time-out until SetFetchTimeoutMs changes it.
int g_fetchTimeoutMs = kFetchTimeoutMs;

// The value after "key=" up to the end of the text; empty when the key is missing.
QString valueAfter(const QString& text, const QString& key) {
    const QString marker = key + QLatin1Char('=');
    const qsizetype at = text.indexOf(marker);
    if (at < 0)
        return {};
    // Only the first occurrence counts, and everything after it is returned, so callers cut off
    // what follows; "A=1\nB=2" with key "A" gives "1\nB=2".
    return text.mid(at + marker.size());
}

} // namespace

void SetFetchTimeoutMs(int milliseconds) {
    // Zero or a negative value restores the default, so the timer never starts at 0 ms.
    g_fetchTimeoutMs = milliseconds > 0 ? milliseconds : kFetchTimeoutMs;
}

QString WebSite() {
    QString site = qEnvironmentVariable("TOLLBROOK_WEBSITE");
    if (site.isEmpty())
        site = kWebSite;
    // All trailing slashes go, so the path appended by VersionFileUrl is not preceded by extra
    // ones; "site//" becomes "site".
    while (site.endsWith(QLatin1Char('/')))
        site.chop(1);
    return site;
}

QString VersionFileUrl() {
    return WebSite() + kVersionFilePath;
}

bool FetchText(const QUrl& url, QByteArray* body, QString* why) {
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setTransferTimeout(0); // our own timer covers the whole transfer
    QNetworkReply* reply = manager.get(request);
    QByteArray received;
    QString failure;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    // The reason is set before abort(), so when abort makes the reply finish, the time-out is the
    // failure reported and not the abort error.
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        failure = QStringLiteral("no answer within %1 seconds").arg(g_fetchTimeoutMs / 1000.0);
        reply->abort();
    });
    // A body that keeps coming is cut off at the cap instead of filling memory.
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        // At most one byte past the cap is read: with the 64 KiB cap, 65537 bytes already show the
        // body is too large, and nothing more is buffered.
        received += reply->read(kFetchMaxBytes + 1 - received.size());
        if (received.size() > kFetchMaxBytes && failure.isEmpty()) {
            failure = QStringLiteral("the file is larger than %1 KiB").arg(kFetchMaxBytes / 1024);
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(g_fetchTimeoutMs);
    // A reply that has already finished would not signal again, so the loop is entered only while
    // it is still running.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    timer.stop();
    if (failure.isEmpty()) {
        // Bytes still buffered after the finished signal are collected here, under the same cap.
        received += reply->read(kFetchMaxBytes + 1 - received.size());
        if (received.size() > kFetchMaxBytes)
            failure = QStringLiteral("the file is larger than %1 KiB").arg(kFetchMaxBytes / 1024);
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // When there is no HTTP status, this check is skipped and only the transfer-error test below
    // applies.
    if (failure.isEmpty() && status.isValid() && (status.toInt() < 200 || status.toInt() > 299)) {
        const QString phrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        failure = QStringLiteral("HTTP status %1").arg(status.toInt());
        if (!phrase.isEmpty())
            failure += QLatin1Char(' ') + phrase;
    }
    if (failure.isEmpty() && reply->error() != QNetworkReply::NoError)
        failure = reply->errorString();
    delete reply;
    if (!failure.isEmpty()) {
        if (why)
            *why = failure;
        return false;
    }
    if (body)
        *body = received;
    return true;
}

WebVersion ParseVersionFile(const QString& file) {
    const QString text = file.trimmed();
    WebVersion v;
    v.version = valueAfter(text, QStringLiteral("ACTUAL_VERSION"));
    // A CR LF file ends its version at the CR: the CR is not part of it.
    for (qsizetype i = 0; i < v.version.size(); ++i) {
        if (v.version[i] == QLatin1Char('\r') || v.version[i] == QLatin1Char('\n')) {
            v.version.truncate(i);
            break;
        }
    }
    v.downloadUrl = valueAfter(text, QStringLiteral("ACTUAL_DOWNLOADURL"));
    // Spaces, CR and LF at the end are all cut, since the address runs to the end of the text.
    while (!v.downloadUrl.isEmpty() && v.downloadUrl.back().isSpace())
        v.downloadUrl.chop(1);
    return v;
}

bool IsWebAddress(const QString& url) {
    // StrictMode refuses addresses with invalid characters instead of repairing them, and a
    // relative address has no host.
    const QUrl u(url, QUrl::StrictMode);
    if (!u.isValid() || u.host().isEmpty())
        return false;
    const QString scheme = u.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

} // namespace tb
