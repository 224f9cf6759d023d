#pragma once
// Values of the program that are ours to choose, kept in one place.

#include <QString>

namespace tb {
// The program's title, as message boxes and the about page show it.
inline const QString kProgramTitle = QStringLiteral("Tollbrook");
// The program's web site; the version file lies below it at kVersionFilePath.
// TOLLBROOK_WEBSITE (scheme://host:port) overrides it for the update check.
inline const QString kWebSite = QStringLiteral("https://www.tollbrook.example");
inline const QString kVersionFilePath = QStringLiteral("/version/Tollbrook_Version.txt");
// The support channel's network and its default server.
inline const QString kIrcNetwork = QStringLiteral("TollNet");
inline const QString kIrcDefaultServer = QStringLiteral("irc.tollbrook.example");
inline const QString kIrcDefaultPort = QStringLiteral("6667");
inline const QString kIrcDefaultChannel = QStringLiteral("#tollbrook");
// The about page's e-mail link.
inline const QString kSupportMail = QStringLiteral("support@tollbrook.example");
} // namespace tb
