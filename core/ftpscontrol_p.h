#pragma once
// What the files of FtpsControl share (callers include ftpscontrol.h): the
// transfer in progress, the pause of the time-out while a handler runs, the
// sizes data and listings are read in, and how server text is decoded.

#include "core/ftpscontrol.h"

#include <QByteArray>
#include <QList>
#include <QSslError>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

#include <cstddef>
#include <cstring>

namespace tb {

namespace ftps {

// The most read from a data connection at once: what it holds is taken in
// pieces that stay in the cache while they are worked on.
constexpr qint64 kReadPiece = 256 * 1024;

// A listing is read on a few threads (see listingThreads), in jobs of at
// most about this many bytes of whole lines (and whatever is there when the
// data pauses).
constexpr int kMostListingThreads = 3;
constexpr size_t kSpareJobs = 8;
constexpr qsizetype kListingJob = 256 * 1024;
// One thread more reads while the control's thread waits for a job (reading
// is far enough ahead, or the data has ended): its processor is idle then.
constexpr int kListingHelpers = 1;

// Whether every byte is below 0x80; eight at a time.
inline bool isAscii(QByteArrayView bytes) {
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    quint64 bits = 0;
    for (; end - p >= 8; p += 8) {
        quint64 word;
        std::memcpy(&word, p, sizeof word);
        bits |= word;
    }
    for (; p < end; ++p)
        bits |= quint8(*p);
    return (bits & Q_UINT64_C(0x8080808080808080)) == 0;
}

// Server text is taken as UTF-8 when it is valid UTF-8, else as Latin-1.
// ASCII reads the same either way and is widened without the decoder.
inline QString decodeText(QByteArrayView bytes) {
    if (isAscii(bytes))
        return QString::fromLatin1(bytes);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return QString::fromLatin1(bytes);
    return text;
}

inline QString joinErrors(const QList<QSslError>& errors) {
    QStringList texts;
    for (const QSslError& e : errors)
        texts << e.errorString();
    return texts.join(QStringLiteral("; "));
}

} // namespace ftps

using namespace ftps;

// Pauses the inactivity time-out of the operation in progress while an event
// handler of the application runs: a handler may hold a modal box open (an
// error inside a listing, a failed log-file write) far longer than Timeout,
// and the session must still be there when the operator closes it. The time
// starts afresh when the outermost handler returns. Outside an operation
// nothing is paused, so a command that a handler starts then has its own
// time-out.
class FtpsControl::HandlerPause {
public:
    explicit HandlerPause(FtpsControl* control) : m_control(control) {
        if (!m_control->m_operationRuns || m_control->m_handlerRuns)
            return;
        m_owner = true;
        m_control->m_handlerRuns = true;
        m_control->m_trafficTimer.stop();
    }
    ~HandlerPause() {
        if (!m_owner)
            return;
        m_control->m_handlerRuns = false;
        if (m_control->m_operationRuns)
            m_control->traffic();
    }
    HandlerPause(const HandlerPause&) = delete;
    HandlerPause& operator=(const HandlerPause&) = delete;

private:
    FtpsControl* m_control;
    bool m_owner = false;
};

template <typename Emit> void FtpsControl::toHandler(Emit&& emitEvent) {
    // Once Abort ended the operation no line or entry of it reaches a
    // handler (the pages were cleared for the disconnection).
    throwIfAborted();
    // Entries received before whatever happens now are handed on first.
    if (m_listingWorkers && !m_handingOn && m_listingWorkers->outstanding())
        takeListedWork(true);
    {
        const HandlerPause pause(this);
        emitEvent();
    }
    throwIfAborted();
}

struct FtpsControl::Transfer {
    bool listing = true;
    bool ascii = false;
    QSaveFile* file = nullptr;
    QSslSocket* data = nullptr;
    ActiveListener* listener = nullptr;
    bool dataEnded = false; // the server closed the data connection
    bool encrypted = false; // the data connection's TLS handshake completed
    // Its certificate is not the control connection's: the transfer fails
    // with dataError whatever the server answers.
    bool certificateRefused = false;
    bool ended = false;     // EndTransfer was emitted
    QString dataError;
    bool pendingCR = false;  // ASCII: a CR ended the last chunk
    QByteArray buffer;       // the last read; listing: after the start of a line that it did not finish
    qsizetype noLineEnd = 0; // listing: the bytes at the front of buffer known to hold no LF
    bool skipLine = false;   // listing: the line being received is too long; its rest is dropped
    bool startSeen = false;  // listing: the data's first bytes were checked for a byte-order mark
    qint64 bytes = 0;
    bool started = false;
};

} // namespace tb
