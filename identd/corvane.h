#pragma once
// identd's start-up side: the command line, the banner, usage and status
// texts, launching the serving copy, stopping a running daemon, the record
// of the serving copy's process id, and the orderly end of the program.

#include <QString>
#include <QStringList>
#include <functional>

namespace tb::identd {

class cProcHelper;
class frmMain;

// ---- run state, set only by the command line ---------------------------------

extern QString FixedUserName; // empty: a random name is picked
extern bool StopRequested;
extern bool KeepAlive;
extern bool DaemonMode;
extern bool SingleRequestMode;
// Everything back to its start value (tests).
void ResetRunState();

// ---- fixed texts ----------------------------------------------------------

inline const QString kProgramTitle = QStringLiteral("Corvane");

// ---- the program ----------------------------------------------------------

// What Main left behind: the process ended (through ShutDown), or it lives
// on in the event loop (a serving copy, or a daemon copy that could not
// listen and has nothing else to do).
enum class MainResult { Ended, RunEventLoop };

// The start of the program; arguments without the program's own path.
MainResult Main(const QStringList& arguments, frmMain& service, cProcHelper& helper);

// Reads the words into the run state and runs the immediate switches. False
// when one of them ended the program.
bool ParseCommandLine(const QStringList& arguments);

void PrintBanner();
void PrintUsage();
void PrintStatus(const cProcHelper& helper);
void StopDaemon(cProcHelper& helper);
// Launches the serving copy with the role switch ("--daemon" or
// "--singlerequest") after checking that the port can be taken.
void Launch(frmMain& service, cProcHelper& helper, const QString& roleSwitch, const QString& okText);

// Closes the served connection and the listener, releases the console and
// ends the process at once with that status. Tests replace the ending; the
// replacement returns and callers then stop what they were doing.
void ShutDown(int exitCode = 0);
void SetEndProcess(std::function<void(int)> end);

// The effective user's login name; "" when it can't be read.
QString GetWindowsUserName();

// The arguments as received, for the launched copy (set by Main).
const QStringList& ReceivedArguments();

// ---- the process-id record --------------------------------------------------

// The per-user settings store (organisation and application "Corvane",
// ~/.config/Corvane/Corvane.ini),
// section VAR_RUN, key PID.
QString StoredPid();
void StorePid(const QString& pid);

// ---- the listening port -----------------------------------------------------

// 113, or the port IDENTD_PORT names. False when IDENTD_PORT is set to
// anything but a port number from 1 to 65535.
bool IdentPortFromEnvironment(quint16* port);
inline const QString kBadPortMessage =
    QStringLiteral("ERROR: IDENTD_PORT must be a port number from 1 to 65535. Aborting...");

// ---- the single-request copy's lifetime --------------------------------------

// How long a single-request copy waits for its query before it ends, in
// milliseconds: what IDENTD_SINGLE_REQUEST_MS names (a whole number from 1 to
// 86,400,000; tests), otherwise kSingleRequestLifetimeMs.
int SingleRequestLifetimeFromEnvironment();

// ---- ending on SIGTERM ----------------------------------------------------

// From here on SIGTERM runs ShutDown in the event loop.
void InstallTerminationHandler();

} // namespace tb::identd
