#pragma once
// Values of the program that are ours to choose, kept in one place.

#include <QString>

namespace tb {
// The program's web site; the version file lies below it in /version/.
inline const QString kWebSite = QStringLiteral("https://www.tollbrook.example");
inline const QString kVersionFileUrl = kWebSite + QStringLiteral("/version/Tollbrook_Version.txt");
// The support channel's network and its default server.
inline const QString kIrcNetwork = QStringLiteral("TollNet");
inline const QString kIrcDefaultServer = QStringLiteral("irc.tollbrook.example");
inline const QString kIrcDefaultPort = QStringLiteral("6667");
inline const QString kIrcDefaultChannel = QStringLiteral("#tollbrook");
// The about page's e-mail link.
inline const QString kSupportMail = QStringLiteral("support@tollbrook.example");
} // namespace tb
