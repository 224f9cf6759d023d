/*
 * Attaches lambdas to an FtpsControl's signals and keeps what each reports in public lists a test
 * reads directly: the protocol trail with its direction, errors, directory entries, transfer
 * starts and ends, and the server certificate. events interleaves all of them in arrival order, so
 * a test can check order across signals. The certificate handler also answers the control through
 * the bool it gets by reference, from pin, acceptUntrusted and overrideTrusted, set by the test
 * before connecting. The lambdas capture this with no context object, so the recorder must outlive
 * the control's signals.
 */
#pragma once
// Records everything an FtpsControl reports, and answers its certificate
// question: a pinned certificate (SHA-256) is taken when it matches, else
// an untrusted one is taken when acceptUntrusted is set.

#include "core/errors.h"
#include "core/ftpscontrol.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QSslCertificate>
#include <QStringList>
#include <functional>

namespace tbtest {

class FtpsRecorder {
public:
    // One DirList signal, its five arguments kept as received.
    struct Entry {
        QString dirEntry, fileName;
        bool isDir = false;
        qint64 size = 0;
        QString fileTime;
    };

    explicit FtpsRecorder(tb::FtpsControl& control) : m_control(control) {
        using tb::FtpsControl;
        QObject::connect(&control, &FtpsControl::PITrail, [this](int direction, const QString& message) {
            trail << qMakePair(direction, message);
            events << QString::number(direction) + QLatin1Char(' ') + message;
        });
        QObject::connect(&control, &FtpsControl::Error, [this](int code, const QString& description) {
            errors << code;
            events << QStringLiteral("error %1").arg(code);
            lastErrorText = description;
        });
        QObject::connect(&control, &FtpsControl::SSLServerAuthentication,
                         [this](const QByteArray& encoded, const QString& subject, const QString& issuer,
                                const QString& status, bool& accept) {
                             // Logged before the answer changes it, so arrivedAccepting and the
                             // auth event hold the control's own verdict.
                             arrivedAccepting << accept;
                             events << QStringLiteral("auth %1").arg(accept);
                             certEncoded = encoded;
                             certSubject = subject;
                             certIssuer = issuer;
                             certStatus = status;
                             // Taken from the control's peer certificate, not from encoded, so a
                             // pin is compared with what the control holds.
                             const QSslCertificate cert = m_control.PeerCertificate();
                             fingerprint = cert.digest(QCryptographicHash::Sha256);
                             validFrom = cert.effectiveDate();
                             validTo = cert.expiryDate();
                             // A non-empty pin decides alone, accepting exactly a matching SHA-256
                             // even for a trusted certificate; without a pin an untrusted one
                             // takes acceptUntrusted, and a trusted one is refused only with
                             // overrideTrusted.
                             if (!pin.isEmpty())
                                 accept = fingerprint == pin;
                             else if (!accept)
                                 accept = acceptUntrusted;
                             else if (overrideTrusted)
                                 accept = false;
                         });
        QObject::connect(
            &control, &FtpsControl::DirList,
            [this](const QString& dirEntry, const QString& fileName, bool isDir, qint64 size, const QString& fileTime) {
                entries << Entry{dirEntry, fileName, isDir, size, fileTime};
                events << QStringLiteral("dir ") + fileName;
            });
        QObject::connect(&control, &FtpsControl::StartTransfer, [this] {
            events << QStringLiteral("start");
            transfers << QStringLiteral("start");
        });
        QObject::connect(&control, &FtpsControl::EndTransfer, [this] {
            events << QStringLiteral("end");
            transfers << QStringLiteral("end");
        });
    }

    // The certificate fields and lastErrorText are kept, so they still describe the last handshake
    // and error.
    void clear() {
        trail.clear();
        events.clear();
        errors.clear();
        entries.clear();
        arrivedAccepting.clear();
        transfers.clear();
    }
    // The names of the listed entries, in listing order.
    QStringList fileNames() const {
        QStringList out;
        for (const Entry& e : entries)
            out << e.fileName;
        return out;
    }
    QStringList messages(int direction) const {
        QStringList out;
        for (const auto& [d, m] : trail)
            if (d == direction)
                out << m;
        return out;
    }
    QStringList allMessages() const {
        QStringList out;
        for (const auto& item : trail)
            out << item.second;
        return out;
    }
    void dump() const {
        for (const auto& [direction, message] : trail)
            qInfo("%d %s", direction, qPrintable(message));
    }

    // The certificate answer.
    QByteArray pin;
    bool acceptUntrusted = true;
    bool overrideTrusted = false;

    QList<QPair<int, QString>> trail;
    QStringList events; // "0 line", "error <code>", "auth <accept>", "dir <name>", "start", "end"
    QStringList transfers;
    QList<int> errors;
    QString lastErrorText;
    QList<Entry> entries;
    QList<bool> arrivedAccepting;
    QByteArray certEncoded;
    QString certSubject, certIssuer, certStatus;
    QByteArray fingerprint;
    QDateTime validFrom, validTo;

private:
    tb::FtpsControl& m_control;
};

// The error number a call throws, 0 when it returns.
inline int Thrown(const std::function<void()>& call, QString* description = nullptr) {
    // Only tb::Error is caught; any other exception reaches the test, and description is untouched
    // when nothing is thrown.
    try {
        call();
    } catch (const tb::Error& e) {
        if (description)
            *description = e.description();
        return e.number();
    }
    return 0;
}

} // namespace tbtest
