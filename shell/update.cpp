/*
 * Checks whether the version on the web differs from the one stored in the general settings file.
 * AutoCheckForUpdate reads CHECK_FOR_UPDATE and either checks silently, asks once and stores the
 * answer, or does nothing. CheckForUpdate compares CURRENT_VERSION with the version that
 * GetActualInetVersion fetches. Any difference offers the download, and the program ends only once
 * a browser has taken the page. Reads that fail go through reportUnreadable: to the log pane when
 * silent, to a box otherwise.
 */
#include "shell/update.h"

#include "core/constants.h"
#include "core/ini.h"
#include "core/logpanes.h"
#include "core/seams.h"
#include "core/trace.h"
#include "core/webversion.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QUrl>

namespace tb {
namespace {

const QString kAppl = QStringLiteral("APPL");

QString generalIni() {
    return IniPath(kGeneralIni);
}

// A check that could not be made: a box, or one log line when silent.
void reportUnreadable(bool silent, const QString& reason) {
    const QString text =
        QStringLiteral("The version file could not be read from %1: %2").arg(VersionFileUrl(), reason);
    if (silent)
        AddToLog(text + QStringLiteral("\r\n"));
    else
        MsgBox(text, QStringLiteral("Update check"), MsgIcon::Exclamation);
}

} // namespace

void AutoCheckForUpdate() {
    TraceHook("AutoCheckForUpdate");
    const QString setting = ReadINI(kAppl, QStringLiteral("CHECK_FOR_UPDATE"), QString(), generalIni());
    // toUpper makes "y" count as yes. Any other non-empty value, "N" or otherwise, means no check
    // and no question.
    if (setting.toUpper() == QLatin1String("Y")) {
        CheckForUpdate(true);
    } else if (setting.isEmpty()) {
        // The answer is stored so the question comes only once. Even a Yes runs no check at this
        // start; it only writes "Y" for the next one.
        const MsgResult answer =
            MsgBox(QStringLiteral("Do you want to check for new versions, everytime the application starts ?"),
                   kProgramTitle, MsgIcon::Question, MsgButtons::YesNo);
        WriteINI(kAppl, QStringLiteral("CHECK_FOR_UPDATE"),
                 answer == MsgResult::Yes ? QStringLiteral("Y") : QStringLiteral("N"), generalIni());
    }
}

bool GetActualInetVersion(QString& version, QString& downloadUrl, QString* why) {
    TraceHook("GetActualInetVersion");
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // The guard restores the cursor on every return, the failed fetch included.
    const auto pointerBack = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
    // Both outputs are cleared first, so a failed fetch leaves them empty.
    version.clear();
    downloadUrl.clear();
    QByteArray body;
    if (!FetchText(QUrl(VersionFileUrl()), &body, why))
        return false;
    // The body is taken as UTF-8 before it is parsed.
    const WebVersion web = ParseVersionFile(QString::fromUtf8(body));
    version = web.version;
    downloadUrl = web.downloadUrl;
    return true;
}

void CheckForUpdate(bool silent) {
    TraceHook("CheckForUpdate");
    const QString current = ReadINI(kAppl, QStringLiteral("CURRENT_VERSION"), QString(), generalIni());
    QString webVersion;
    QString downloadUrl;
    QString why;
    if (!GetActualInetVersion(webVersion, downloadUrl, &why)) {
        reportUnreadable(silent, why);
        return;
    }
    // An empty version counts as unreadable. Otherwise it would differ from any current version
    // and wrongly offer a download.
    if (webVersion.isEmpty()) {
        reportUnreadable(silent, QStringLiteral("it holds no ACTUAL_VERSION value"));
        return;
    }
    // This is a plain text comparison with no ordering. For example, "2.10" against "2.9" differs,
    // so it is offered.
    if (webVersion != current) { // an older version too: the site may have taken a release back
        const QString message = QStringLiteral("A new version of the application has been found (") + webVersion +
                                QStringLiteral(")\r\nWhile you are currently using ") + current +
                                QStringLiteral("\r\n\r\nDo you want to download the new version ?");
        // No ends the check without a further message, silent or not.
        if (!UI().yesNoPrompt(QStringLiteral("New version available"), message))
            return;
        // Only an address that IsWebAddress accepts is handed to the browser.
        if (!IsWebAddress(downloadUrl)) {
            MsgBox(QStringLiteral("The download address of the new version is not an http or https address; "
                                  "nothing was opened."),
                   QStringLiteral("New version available"), MsgIcon::Exclamation);
            return;
        }
        // The console ends only once a browser has the page: otherwise the
        // operator would lose it with no download started.
        if (!OpenUrl(downloadUrl)) {
            MsgBox(QStringLiteral("The download page %1 could not be opened: no browser took it. Open it yourself to "
                                  "download the new version; Tollbrook keeps running.")
                       .arg(downloadUrl),
                   QStringLiteral("New version available"), MsgIcon::Exclamation);
            return;
        }
        EndProgramNow();
        return;
    }
    // When silent, the same version is passed over without a word.
    if (!silent)
        MsgBox(QStringLiteral("There is no new version available at the moment.\r\nYou already have the latest "
                              "version. (v") +
                   current + QLatin1Char(')'),
               QStringLiteral("No update available"), MsgIcon::Information);
}

} // namespace tb
