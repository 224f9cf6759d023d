#pragma once
// The version file on the program's web site: one bounded GET, and the
// newest version and its download address cut out of the text.

#include <QByteArray>
#include <QString>

class QUrl;

namespace tb {

// A fetch gives up after this long and refuses a body larger than this.
constexpr int kFetchTimeoutMs = 15000;
constexpr qsizetype kFetchMaxBytes = 64 * 1024;

// For tests: another time-out for FetchText; 0 restores kFetchTimeoutMs.
void SetFetchTimeoutMs(int milliseconds);

// TOLLBROOK_WEBSITE when set, else kWebSite; without a trailing "/".
QString WebSite();
// WebSite() + kVersionFilePath.
QString VersionFileUrl();

// One GET of url, waited for in a nested event loop. True and the body in
// *body for a 2xx answer; false and a reason in *why for a transfer error,
// another status, no answer in time or a body over kFetchMaxBytes.
bool FetchText(const QUrl& url, QByteArray* body, QString* why);

struct WebVersion {
    QString version;     // ACTUAL_VERSION, up to the first CR or LF
    QString downloadUrl; // ACTUAL_DOWNLOADURL, to the end, trailing white space removed
};
// Cuts both values out of the version file's text (stripped of blanks at
// both ends first). A key that is missing leaves its value empty.
WebVersion ParseVersionFile(const QString& text);

// True only for an absolute http or https address with a host.
bool IsWebAddress(const QString& url);

} // namespace tb
