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

struct SaveOutcome {
    bool saved = false;
    int record = 0;        // the record's number when saved
    bool appended = false; // a new record was made
    QString refusal;       // why nothing was stored (value too long, line break)
    QString failure;       // why the file could not be written
};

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

    // The Save button: update the first record of that name in place, or append one.
    // The name and every value but the password are trimmed first; a value that
    // would not read back whole (a password with a blank at either end among
    // them) is refused before anything is written.
    SaveOutcome save(const SiteEditorValues& editor) const;
    // Loads every record of that name into the sink. Returns false when none
    // has it. Throws tb::Error when a value can't be read (not a number, bad cipher text).
    bool readForEditor(const QString& name, SiteEditorSink& sink) const;
    // Deletes the first record of that name (trimmed), moving the last record into its
    // number. Returns false when no record has that name. Throws tb::Error when
    // the file can't be written (nothing is then changed).
    bool remove(const QString& name) const;

    // The login's values of the first record of that name, deciphered; the
    // out-arguments stay as they were when no record has it.
    void loginValues(const QString& name, QString& host, QString& port, QString& user, QString& password,
                     QString& ident, QString& passive) const;
    bool isQorvexVersion2(const QString& name) const;

    // Raw key of the first record of that name ("" when none); for the certificate keys.
    QString firstRecordValue(const QString& name, const QString& key) const;
    // Writes keys of the first record of that name, all in one write; false
    // when no record has that name or on failure.
    using KeyValues = QList<QPair<QString, QString>>;
    bool setFirstRecordValues(const QString& name, const KeyValues& values) const;

private:
    QString m_path;
};

// Why a value can't be stored so that it reads back whole, or "" when it can.
QString SiteValueRefusal(const QString& label, const QString& plain, bool encrypt);

} // namespace tb

// The site chosen in the site manager ("" when none).
extern QString gCurrentSiteName;

// The login's reading of a record.
void GetSiteSettingsFromINI(const QString& siteName, QString& host, QString& port, QString& user, QString& password,
                            QString& ident, QString& passive);
bool IsSiteQorvexVersion2(const QString& siteName);
