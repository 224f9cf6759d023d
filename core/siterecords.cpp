/*
 * Keeps the site list in an INI file, where section SITES holds NR_OF_SITES and sections SITE1 to
 * SITEn each hold one record, found by its exact SITENAME. Every SiteStore call loads the whole
 * file afresh through loadSites, counts and searches it with countOf and matches, and writes
 * changes back in a single save of the whole document. acceptable() checks the editor's values
 * before save() stores them. Values are enciphered when a record's ENCRYPTED says so and
 * deciphered on read. The free functions at the end give the login code a SiteStore on the default
 * path.
 */
#include "core/siterecords.h"

#include "core/cipher.h"
#include "core/ini.h"
#include "core/inputcheck.h"
#include "core/seams.h"
#include "core/trace.h"

// This is defined outside namespace tb to match its extern declaration; no code in this file reads
// or writes it.
QString gCurrentSiteName;

namespace tb {
namespace {

const QString kSites = QStringLiteral("SITES");
const QString kCount = QStringLiteral("NR_OF_SITES");
const QString kName = QStringLiteral("SITENAME");
const QString kEncrypted = QStringLiteral("ENCRYPTED");
const QString kSslAccepted = QStringLiteral("SSL_ACCEPTED");

// These labels are used only in refusal messages and are indexed by SiteValue, so their order must
// follow the enum.
const std::array<const char*, SvCount> kLabels = {"Host",
                                                  "Port",
                                                  "User",
                                                  "Password",
                                                  "Ident",
                                                  "Site Request layout",
                                                  "Site Request dummy rows",
                                                  "Site SWHO layout",
                                                  "Site SWHO dummy rows",
                                                  "TLS method",
                                                  "Site type",
                                                  "Passive mode",
                                                  "Qorvex v2.x flag"};

// Loads the sites file for one operation. A file that exists but can't be
// read is an error: acting on it as if it were empty could overwrite it.
IniDocument loadSites(const QString& path) {
    IniDocument doc;
    QString reason;
    // Only the Unreadable status is an error; after any other status the document is used as
    // loaded.
    if (doc.load(path, &reason) == IniDocument::LoadStatus::Unreadable)
        throw Error(ErrPermissionDenied, QStringLiteral("The site list %1 cannot be read: %2").arg(path, reason));
    return doc;
}

// A missing or empty NR_OF_SITES means no sites. " 3 " gives 3 after trimming, while "three"
// throws instead of being read as 0, so callers never append to or renumber a list whose count is
// damaged.
int countOf(const IniDocument& doc) {
    const QString raw = doc.value(kSites, kCount);
    if (raw.isEmpty())
        return 0;
    bool ok = false;
    const int n = raw.trimmed().toInt(&ok);
    if (!ok)
        throw Error(
            ErrTypeMismatch,
            QStringLiteral("Type mismatch: %1 of the site list is \"%2\", not a whole number").arg(kCount, raw));
    return n;
}

// Scans SITE1 to SITEn in order and compares SITENAME exactly, so case and blanks count. Records
// with an empty name are skipped, so an empty name finds nothing, and sections past the count are
// never visited.
QList<int> matches(const IniDocument& doc, const QString& name, bool firstOnly) {
    QList<int> found;
    const int n = countOf(doc);
    for (int i = 1; i <= n; ++i) {
        const QString stored = doc.value(SiteStore::section(i), kName);
        if (stored.isEmpty())
            continue;
        if (stored == name) {
            found.append(i);
            if (firstOnly)
                break;
        }
    }
    return found;
}

// Used for ENCRYPTED, PASV and QORVEX2; the message names the key and its section, such as PASV of
// SITE3.
int wholeNumber(const QString& text, const QString& key, int record) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok)
        throw Error(ErrTypeMismatch, QStringLiteral("Type mismatch: %1 of %2 is \"%3\", not a whole number")
                                         .arg(key, SiteStore::section(record), text));
    return v;
}

} // namespace

// Line breaks and NUL are checked first, then the length as it will be stored. When enciphering,
// the cipher text is measured against kIniMaxValue, and the message quotes kMaxEncipheredValue as
// the plain-text limit.
QString SiteValueRefusal(const QString& label, const QString& plain, bool encrypt) {
    if (HoldsLineBreakOrNul(plain))
        return QStringLiteral("The %1 may not contain line breaks.").arg(label);
    if (encrypt) {
        if (Encrypt(plain).size() > kIniMaxValue)
            return QStringLiteral("The %1 is too long to be stored enciphered: it has %2 characters, and at most %3 "
                                  "can be read back. Shorten it or untick encryption.")
                .arg(label)
                .arg(plain.size())
                .arg(kMaxEncipheredValue);
    } else if (plain.size() > kIniMaxValue) {
        return QStringLiteral("The %1 is too long to be stored: it has %2 characters, and at most %3 can be read back.")
            .arg(label)
            .arg(plain.size())
            .arg(kIniMaxValue);
    }
    return {};
}

// " 8021 " gives 8021, and empty or blank text gives 0. "0", "65536" and any text that
// IsDecimalDigits rejects give -1, because ok then stays false.
int SitePort(const QString& text, QString* why) {
    const QString port = text.trimmed();
    if (port.isEmpty())
        return 0;
    bool ok = false;
    const int number = IsDecimalDigits(port) ? port.toInt(&ok) : 0;
    if (ok && number >= 1 && number <= 65535)
        return number;
    if (why)
        *why = QStringLiteral("The Port \"%1\" is not a port number: a port is a whole number from 1 to 65535 (leave "
                              "the box empty for the default port).")
                   .arg(port);
    return -1;
}

// An empty argument fixes the default path at construction, so a later change to TOLLBROOK_HOME
// does not move this store.
SiteStore::SiteStore(QString path) : m_path(path.isEmpty() ? IniPath(kSitesIni) : std::move(path)) {}

int SiteStore::count() const {
    return countOf(loadSites(m_path));
}

// Record numbers start at 1, which leaves 0 free to mean no match.
int SiteStore::findFirst(const QString& name) const {
    const QList<int> found = matches(loadSites(m_path), name, true);
    return found.isEmpty() ? 0 : found.front();
}

QList<int> SiteStore::findAll(const QString& name) const {
    return matches(loadSites(m_path), name, false);
}

// Duplicate names appear here as often as they are stored, and unnamed records are left out.
QStringList SiteStore::names() const {
    const IniDocument doc = loadSites(m_path);
    QStringList list;
    const int n = countOf(doc);
    for (int i = 1; i <= n; ++i) {
        const QString stored = doc.value(section(i), kName);
        if (!stored.isEmpty())
            list.append(stored);
    }
    return list;
}

namespace {

// The editor's values as save() compares and stores them. Reads trim values,
// so a field is trimmed before it is compared and stored: " Alpha" updates
// "Alpha" instead of adding a second record. The password is left as typed.
SiteEditorValues trimmed(const SiteEditorValues& typed) {
    SiteEditorValues editor = typed;
    editor.siteName = editor.siteName.trimmed();
    for (int k = 0; k < SvCount; ++k)
        if (k != SvPass)
            editor.values[size_t(k)] = editor.values[size_t(k)].trimmed();
    return editor;
}

// Turns each refusal into a single return statement; why may be null.
bool fail(QString* why, const QString& text) {
    if (why)
        *why = text;
    return false;
}

} // namespace

// The checks run on the trimmed copy, so they judge exactly what save() would store.
bool SiteStore::acceptable(const SiteEditorValues& typed, QString* why) {
    const SiteEditorValues editor = trimmed(typed);
    // A record without a name is never listed, so it could never be chosen
    // (an empty form saved by mistake would only add a dead record).
    if (editor.siteName.isEmpty())
        return fail(why, QStringLiteral("The Sitename is empty: a site without a name cannot be chosen in the list."));
    // A password can't be trimmed without logging on with another one, so
    // one with a blank at either end is refused instead.
    if (const QString& pass = editor.values[SvPass]; pass != pass.trimmed())
        return fail(why, QStringLiteral("The Password may not begin or end with a blank: it would be read back "
                                        "without it."));
    // SITENAME is checked as plain text because save() always writes it unenciphered, even in an
    // enciphered record.
    if (QString refusal = SiteValueRefusal(QStringLiteral("Site name"), editor.siteName, false); !refusal.isEmpty())
        return fail(why, refusal);
    // Only exactly 1 enciphers; any other value of the box stores plain text.
    const bool encrypt = editor.encrypt == 1;
    for (int k = 0; k < SvCount; ++k) {
        const QString& plain = editor.values[size_t(k)];
        if (QString refusal = SiteValueRefusal(QString::fromLatin1(kLabels[size_t(k)]), plain, encrypt);
            !refusal.isEmpty())
            return fail(why, refusal);
    }
    if (QString refusal; SitePort(editor.values[SvPort], &refusal) < 0)
        return fail(why, refusal);
    return true;
}

// acceptable() runs before the file is touched, so a refused value never leaves a half-written
// record.
bool SiteStore::save(const SiteEditorValues& typed, QString* why, int* savedRecord) const {
    if (!acceptable(typed, why))
        return false;
    const SiteEditorValues editor = trimmed(typed);
    const bool encrypt = editor.encrypt == 1;
    std::array<QString, SvCount> stored;
    for (int k = 0; k < SvCount; ++k) {
        const QString& plain = editor.values[size_t(k)];
        stored[size_t(k)] = encrypt ? Encrypt(plain) : plain;
    }

    IniDocument doc;
    QString reason;
    // The file is loaded here instead of through loadSites, so an unreadable list becomes a false
    // return with why instead of a throw.
    if (doc.load(m_path, &reason) == IniDocument::LoadStatus::Unreadable)
        return fail(why, QStringLiteral("The site list %1 cannot be read: %2").arg(m_path, reason));
    int n = 0;
    QList<int> found;
    // The count and the lookup both run before the first change to doc, so a damaged count returns
    // false with nothing written.
    try {
        n = countOf(doc);
        found = matches(doc, editor.siteName, true);
    } catch (const Error& e) {
        return fail(why, e.description()); // a damaged list is not overwritten
    }
    int record;
    if (!found.isEmpty()) {
        record = found.front();
    } else {
        // This is the append branch: with NR_OF_SITES 3 the site becomes SITE4 and the count
        // becomes "4". The name is written only here, because an updated record already holds it.
        record = n + 1;
        doc.setValue(kSites, kCount, QString::number(record));
        // A section left beyond the count (a hand-edited file) must not lend
        // the new site its old keys, such as an accepted certificate.
        doc.removeSection(section(record));
        doc.setValue(section(record), kName, editor.siteName);
    }
    // All thirteen value keys are rewritten, empty ones too, so an update empties the values left
    // blank in the editor. SSL_ACCEPTED and SSL_FINGERPRINT are not touched.
    for (int k = 0; k < SvCount; ++k)
        doc.setValue(section(record), kSiteValueKeys[k], stored[size_t(k)]);
    doc.setValue(section(record), kEncrypted, QString::number(editor.encrypt));
    if (!doc.save(m_path))
        return fail(why, QStringLiteral("The site list %1 could not be written; the site was not saved.").arg(m_path));
    if (savedRecord)
        *savedRecord = record;
    return true;
}

// Every record of the name goes to the sink in file order, so a later duplicate overwrites the
// fields an earlier one set. A throw part way leaves the earlier steps shown.
bool SiteStore::readForEditor(const QString& name, SiteEditorSink& sink) const {
    const IniDocument doc = loadSites(m_path);
    const QList<int> found = matches(doc, name, false);
    for (int record : found) {
        const QString sec = section(record);
        const QString encRaw = doc.value(sec, kEncrypted);
        // An empty ENCRYPTED counts as plain text; a value that is not a whole number throws
        // before anything is handed over for this record.
        const int enc = encRaw.isEmpty() ? 0 : wholeNumber(encRaw, kEncrypted, record);
        sink.setEncrypt(enc);
        auto plain = [&](const QString& stored) { return enc == 1 ? Decrypt(stored) : stored; };
        // The first nine keys are plain texts; AUTH, TYPE, PASV and QORVEX2 become choices or
        // numbers below.
        for (int k = SvIp; k <= SvSiteSwhoDummyRows; ++k)
            sink.setText(SiteValue(k), plain(doc.value(sec, kSiteValueKeys[k])));
        // An empty AUTH leaves the editor's current TLS choice as it was.
        if (const QString auth = doc.value(sec, kSiteValueKeys[SvAuth]); !auth.isEmpty())
            sink.chooseAuth(plain(auth));
        const QString pasv = doc.value(sec, kSiteValueKeys[SvPasv]);
        // PASV is deciphered before it is parsed, and a missing PASV counts as 0.
        sink.setPassive(pasv.isEmpty() ? 0 : wholeNumber(plain(pasv), kSiteValueKeys[SvPasv], record));
        const QString q2 = doc.value(sec, kSiteValueKeys[SvQorvex2]);
        const int qorvex2 = q2.isEmpty() ? 0 : wholeNumber(plain(q2), kSiteValueKeys[SvQorvex2], record);
        sink.setQorvex2(qorvex2);
        // Without a stored TYPE, the site type follows the generation flag: QORVEX2 of 1 picks
        // "1", and anything else picks "0".
        if (const QString type = doc.value(sec, kSiteValueKeys[SvType]); !type.isEmpty())
            sink.chooseSiteType(plain(type));
        else
            sink.chooseSiteType(qorvex2 == 1 ? QStringLiteral("1") : QStringLiteral("0"));
        const QString accepted = doc.value(sec, kSslAccepted);
        // The reset control is shown for any SSL_ACCEPTED other than empty or "0".
        sink.showResetCertificate(!accepted.isEmpty() && accepted != QLatin1String("0"));
    }
    return !found.isEmpty();
}

// Deleting moves the last record into the freed number, so the numbers stay 1 to n-1 with no gaps.
// With n = 4, deleting SITE2 copies SITE4's keys into SITE2, drops SITE4 and sets the count to 3.
// Deleting SITE4 itself has nothing left to move.
bool SiteStore::remove(const QString& typedName) const {
    IniDocument doc = loadSites(m_path);
    const int n = countOf(doc);
    // The name is trimmed because save() stored it trimmed.
    const QList<int> found = matches(doc, typedName.trimmed(), true);
    if (found.isEmpty())
        return false;
    const int i = found.front();
    doc.removeSection(section(i));
    doc.setValue(kSites, kCount, QString::number(n - 1));
    const QString last = section(n);
    // When the deleted record was the last one, its section is already gone and its name reads
    // empty, so nothing is moved.
    if (!doc.value(last, kName).isEmpty()) {
        // Move the former last record into the freed number, keys as stored.
        QStringList values;
        // Values are collected first and written as stored, so cipher text stays cipher text and
        // the certificate keys go along. A key missing from the last record is written empty.
        for (const QString& key : kSiteAllKeys)
            values.append(doc.value(last, key));
        for (qsizetype k = 0; k < kSiteAllKeys.size(); ++k)
            doc.setValue(section(i), kSiteAllKeys[k], values[k]);
        doc.removeSection(last);
    }
    // All of it lands in one write: a failure leaves the file as it was.
    if (!doc.save(m_path))
        throw Error(ErrPathFileAccess,
                    QStringLiteral("The site list %1 could not be written; the site was not deleted.").arg(m_path));
    return true;
}

bool SiteStore::loginValues(const QString& name, QString& host, QString& port, QString& user, QString& password,
                            QString& ident, QString& passive) const {
    const IniDocument doc = loadSites(m_path);
    const QList<int> found = matches(doc, name, true);
    if (found.isEmpty())
        return false;
    const QString sec = section(found.front());
    // Here ENCRYPTED must be exactly the text "1"; a value such as " 1" reads the record as plain
    // text.
    const bool enc = doc.value(sec, kEncrypted) == QLatin1String("1");
    auto plain = [&](SiteValue which) {
        const QString stored = doc.value(sec, kSiteValueKeys[which]);
        return enc ? Decrypt(stored) : stored;
    };
    host = plain(SvIp);
    port = plain(SvPort);
    user = plain(SvUser);
    password = plain(SvPass);
    ident = plain(SvIdent);
    // A missing PASV gives "0" without calling Decrypt.
    passive = doc.value(sec, kSiteValueKeys[SvPasv]).isEmpty() ? QStringLiteral("0") : plain(SvPasv);
    return true;
}

bool SiteStore::isQorvexVersion2(const QString& name) const {
    bool result = false;
    const IniDocument doc = loadSites(m_path);
    // Each matching record overwrites result, so the last record of the name decides; any
    // non-empty value other than "0" counts as generation 2.
    for (int record : matches(doc, name, false)) {
        const QString sec = section(record);
        QString value = doc.value(sec, kSiteValueKeys[SvQorvex2]);
        if (doc.value(sec, kEncrypted) == QLatin1String("1")) {
            try {
                value = Decrypt(value);
            } catch (const Error&) {
                value.clear(); // unreadable cipher text is not generation 2
            }
        }
        result = !value.isEmpty() && value != QLatin1String("0");
    }
    return result;
}

void SiteStore::replyLayout(const QString& name, SiteValue layoutKey, SiteValue rowsKey, QString& layout,
                            QString& firstLine) const {
    IniDocument doc;
    QList<int> found;
    // Only loading and searching are guarded, so the Decrypt calls below can still throw.
    try {
        doc = loadSites(m_path);
        found = matches(doc, name, true);
    } catch (const Error&) {
        return; // no readable site list, so no layout
    }
    if (found.isEmpty())
        return;
    const QString sec = section(found.front());
    firstLine = doc.value(sec, kSiteValueKeys[rowsKey]);
    layout = doc.value(sec, kSiteValueKeys[layoutKey]);
    if (doc.value(sec, kEncrypted) == QLatin1String("1")) {
        firstLine = Decrypt(firstLine);
        layout = Decrypt(layout);
    }
}

QString SiteStore::firstRecordValue(const QString& name, const QString& key, QString* why) const {
    try {
        const IniDocument doc = loadSites(m_path);
        const QList<int> found = matches(doc, name, true);
        // The key is returned as stored, without deciphering, whatever the record's ENCRYPTED
        // says.
        return found.isEmpty() ? QString() : doc.value(section(found.front()), key);
    } catch (const Error& e) {
        fail(why, e.description());
        return {};
    }
}

bool SiteStore::setFirstRecordValues(const QString& name, const KeyValues& values, QString* why) const {
    IniDocument doc;
    QList<int> found;
    try {
        doc = loadSites(m_path);
        found = matches(doc, name, true);
    } catch (const Error& e) {
        return fail(why, e.description());
    }
    if (found.isEmpty())
        return fail(why, QStringLiteral("No site is named \"%1\".").arg(name));
    // Keys are set in order, and the first one that can't be stored returns before save, so the
    // file is left unchanged.
    for (const auto& [key, value] : values)
        if (!doc.setValue(section(found.front()), key, value))
            return fail(why, QStringLiteral("The key %1 of %2 cannot be stored.").arg(key, section(found.front())));
    if (!doc.save(m_path))
        return fail(why, QStringLiteral("The site list %1 could not be written.").arg(m_path));
    return true;
}

} // namespace tb

void GetSiteSettingsFromINI(const QString& siteName, QString& host, QString& port, QString& user, QString& password,
                            QString& ident, QString& passive) {
    TraceHook("GetSiteSettingsFromINI");
    // loginValues' result is dropped, so an unknown site leaves the caller's strings as they were;
    // its errors are not caught here.
    tb::SiteStore().loginValues(siteName, host, port, user, password, ident, passive);
}

bool IsSiteQorvexVersion2(const QString& siteName) {
    TraceHook("IsSiteQorvexVersion2");
    try {
        return tb::SiteStore().isQorvexVersion2(siteName);
    } catch (const tb::Error&) {
        // An unreadable list counts as generation 1 here; the site manager
        // reports it when it reads the list (GetSites, GetSiteSettings).
        return false;
    }
}
