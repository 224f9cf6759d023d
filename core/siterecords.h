#pragma once
// The site list: one section per site in Tollbrook_Sites.ini, numbered from 1
// to NR_OF_SITES of section SITES, found by comparing SITENAME exactly.
// Widget-free; the site-manager page turns its controls into SiteEditorValues
// and back.

#include "core/errors.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace tb {

// The thirteen value keys, in the order a save writes them; they hold cipher
// text when ENCRYPTED is "1".
inline const QStringList kSiteValueKeys = {QStringLiteral("IP1"),
                                           QStringLiteral("PORT1"),
                                           QStringLiteral("USER"),
                                           QStringLiteral("PASS"),
                                           QStringLiteral("IDENT"),
                                           QStringLiteral("SITEREQUEST"),
                                           QStringLiteral("SITEREQUEST_DUMMYROWS"),
                                           QStringLiteral("SITESWHO"),
                                           QStringLiteral("SITESWHO_DUMMYROWS"),
                                           QStringLiteral("AUTH"),
                                           QStringLiteral("TYPE"),
                                           QStringLiteral("PASV"),
                                           QStringLiteral("QORVEX2")};
// Every key of a record, in the order a new record is written; a record
// moved into a freed number takes all of them along.
inline const QStringList kSiteAllKeys =
    QStringList{QStringLiteral("SITENAME")} + kSiteValueKeys +
    QStringList{QStringLiteral("ENCRYPTED"), QStringLiteral("SSL_ACCEPTED"), QStringLiteral("SSL_FINGERPRINT")};

enum SiteValue {
    SvIp,
    SvPort,
    SvUser,
    SvPass,
    SvIdent,
    SvSiteRequest,
    SvSiteRequestDummyRows,
    SvSiteSwho,
    SvSiteSwhoDummyRows,
    SvAuth,
    SvType,
    SvPasv,
    SvQorvex2,
    SvCount
};

// What the editor holds when Save is pressed: the name, the thirteen values
// as they are to be stored in plain text (check boxes as "0"/"1", the site
// type as its entry's value) and whether to encipher them.
struct SiteEditorValues {
    QString siteName;
    std::array<QString, SvCount> values;
    int encrypt = 0; // the encryption box's value; 1 enciphers
};

// Receives a record, step by step, as the editor shows it. When a step
// fails the reading stops there and what was already handed over stays.
class SiteEditorSink {
public:
    virtual ~SiteEditorSink() = default;
    virtual void setEncrypt(int value) = 0;
    // One of IP1 .. SITESWHO_DUMMYROWS (the first nine value keys), deciphered.
    virtual void setText(SiteValue which, const QString& text) = 0;
    // The TLS method's text (to be matched ignoring case); not called when empty.
    virtual void chooseAuth(const QString& text) = 0;
    virtual void setPassive(int value) = 0;
    virtual void setQorvex2(int value) = 0;
    // The site type entry whose value, as decimal text, equals this (ignoring case).
    virtual void chooseSiteType(const QString& valueText) = 0;
    virtual void showResetCertificate(bool show) = 0;
};

// Reads that the site-manager page shows throw tb::Error ("Error: n text")
// when the file exists but can't be read or holds a value that can't be used;
// the rest answer false (or "") and say why through an optional last argument.
class SiteStore {
public:
    explicit SiteStore(QString path = {}); // default: the sites file of the INI folder
    const QString& path() const { return m_path; }

    // NR_OF_SITES; empty or missing is 0. Throws for a value that is not a whole number.
    int count() const;
    // First record of that exact name (empty names never match), or 0.
    int findFirst(const QString& name) const;
    // Every record of that name, in file order (the last one decides for the editor).
    QList<int> findAll(const QString& name) const;
    // The names of the site list: every non-empty SITENAME from 1 to the count, in record order.
    QStringList names() const;
    static QString section(int record) { return QStringLiteral("SITE%1").arg(record); }

    // Whether the editor's values, trimmed as save() trims them, can be
    // stored: a name, values that read back whole and a port that SitePort
    // takes; false, with the refusal in why (no name, value too long, line
    // break, a password with a blank at either end, no such port), when not.
    static bool acceptable(const SiteEditorValues& editor, QString* why = nullptr);
    // The Save button: update the first record of that name in place, or append one.
    // The name and every value but the password are trimmed first; values that
    // are not acceptable() are refused before anything is written. False, with
    // why, when nothing was stored (refused, or the file can't be read, is
    // damaged or can't be written); otherwise record gets the record's number.
    bool save(const SiteEditorValues& editor, QString* why = nullptr, int* record = nullptr) const;
    // Loads every record of that name into the sink. Returns false when none
    // has it. Throws tb::Error when a value can't be read (not a number, bad cipher text).
    bool readForEditor(const QString& name, SiteEditorSink& sink) const;
    // Deletes the first record of that name (trimmed), moving the last record into its
    // number. Returns false when no record has that name. Throws tb::Error when
    // the file can't be written (nothing is then changed).
    bool remove(const QString& name) const;

    // The login's values of the first record of that name, deciphered. False
    // when no record has it; the out-arguments then stay as they were.
    // Throws tb::Error for a file that can't be read or bad cipher text.
    bool loginValues(const QString& name, QString& host, QString& port, QString& user, QString& password,
                     QString& ident, QString& passive) const;
    // Whether the records of that name mark generation 2. Throws tb::Error for a
    // file that can't be read; a value that can't be deciphered is not generation 2.
    bool isQorvexVersion2(const QString& name) const;
    // A reply layout of the first record of that name: the texts of the
    // layout key (SvSiteSwho or SvSiteRequest) and of its dummy-rows key,
    // deciphered when the record is enciphered. Both stay as they were when
    // no record has that name, and also when the file can't be read or its
    // count is no whole number. Throws tb::Error for bad cipher text.
    void replyLayout(const QString& name, SiteValue layoutKey, SiteValue rowsKey, QString& layout,
                     QString& firstLine) const;

    // Raw key of the first record of that name, for the certificate keys; ""
    // when no record has it, and also when the file can't be read (why then says so).
    QString firstRecordValue(const QString& name, const QString& key, QString* why = nullptr) const;
    // Writes keys of the first record of that name, all in one write; false,
    // with why, when no record has that name or the file can't be read or written.
    using KeyValues = QList<QPair<QString, QString>>;
    bool setFirstRecordValues(const QString& name, const KeyValues& values, QString* why = nullptr) const;

private:
    QString m_path;
};

// Why a value can't be stored so that it reads back whole, or "" when it can.
QString SiteValueRefusal(const QString& label, const QString& plain, bool encrypt);

// The TCP port that a site's PORT1 text names: 1 to 65535, or 0 for an empty
// (or blank) text, which leaves the control its default port (21, or 990 for
// implicit TLS). -1, with the reason in why, for any other text, such as
// "0", "65536" or "110209": a port that is cut to 16 bits would reach
// another service, and the login would send it the user name and password.
int SitePort(const QString& text, QString* why = nullptr);

} // namespace tb

// The current site ("" when none): the one chosen in the site manager while
// no session is open or opening, and the session's own site while one is (a
// site chosen then only fills the editor). Caption, generation, reply layouts
// and the certificate check of every logon read this one.
extern QString gCurrentSiteName;

// The login's reading of a record.
void GetSiteSettingsFromINI(const QString& siteName, QString& host, QString& port, QString& user, QString& password,
                            QString& ident, QString& passive);
bool IsSiteQorvexVersion2(const QString& siteName);
