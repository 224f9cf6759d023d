#pragma once
// The settings loader: every option into its global and the options page,
// the banner into every pane, the log file opened when trace logging is on.

namespace tb {
// Runs once at start-up.
void GetDefaultSettings();
// The IRC boxes of the options page from the settings or their defaults.
void GetIRCSettings();
// The IRC connection made with the stored settings (silent: no questions).
void DoIRCSettingsConnect(bool silent);
// Whether the IRC page's connection is open.
bool IsIrcConnected();
} // namespace tb
