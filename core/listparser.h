#pragma once
// Parser of the lines of a LIST reply, as Unix-style servers (`ls -l` layout)
// and Windows/IIS-style servers (DOS layout) send them. Widget-free; it never
// throws and accepts any input: a line that is no entry gives nullopt.
//
// Unix layout: permissions, link count, owner, group, size, month, day,
// time or year, name. The date is found as the first "month day time-or-year"
// triple that follows a size, so missing link counts or group columns, and
// device files (major, minor instead of a size) are understood. The name is
// everything after the one blank that follows the time or year, so blanks
// inside a name (and leading ones) are kept.
//
// DOS layout: "MM-DD-YY  HH:MMAM  <DIR>|size  name".

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace tb {

struct ListEntry {
    QString dirEntry;   // the whole listing line as received (without CR/LF)
    QString fileName;   // the name; for a symlink "name -> target" only the name
    bool isDir = false; // 'd' type, or <DIR> (a symlink is no directory)
    qint64 fileSize = 0;
    QString listedTime; // date and time as listed, runs of blanks made one: "Jan 3 2025", "12-14-26 05:23AM"
    QString permissions, owner, group; // empty when the line doesn't have them
    QString linkTarget;                // for symlinks
};

// An entry's fields as parts of its line, for readers that want only a few
// of them without copies: views into the line that was parsed, valid as long
// as that line is.
struct ListFields {
    QStringView fileName, linkTarget;
    bool isDir = false;
    qint64 fileSize = 0;
    QStringView permissions, owner, group; // empty (null) when the line doesn't have them
    // Unix layout: month, day, time or year; DOS layout: date and time, and a
    // null third part.
    QStringView time[3];
    // ListEntry::listedTime: the parts joined by one blank.
    QString listedTime() const;
};

} // namespace tb
Q_DECLARE_TYPEINFO(tb::ListEntry, Q_RELOCATABLE_TYPE);
namespace tb {

// ParseListLine without copies.
std::optional<ListFields> ParseListFields(QStringView line);

// Where a field lies in its line: offset and length in the line's own units
// (bytes or UTF-16 code units); size -1 for a field the line doesn't have.
struct ListSpan {
    qsizetype begin = 0;
    qsizetype size = -1;
};

// ListFields as places in the line.
struct ListSpans {
    ListSpan fileName, linkTarget;
    bool isDir = false;
    // Whether permissions, owner and group are the line's fields 0, 2 and 3
    // as OwnerGroupRights splits it (at spaces, where a tab is not a blank):
    // told of the usual Unix lines without a tab.
    bool spacedFields = false;
    qint64 fileSize = 0;
    ListSpan permissions, owner, group;
    ListSpan time[3];
};

// The fields of a line as received: every character the parser looks at is
// ASCII, and no byte of a non-ASCII character (UTF-8 or Latin-1) is, so the
// fields lie where they lie in the decoded line, counted in bytes. A trailing
// CR/LF is dropped. A line that is valid UTF-8 and begins with a byte-order
// mark must lose the mark first (decoding drops it).
std::optional<ListSpans> ParseListSpans(QByteArrayView line);
std::optional<ListSpans> ParseListSpans(QStringView line);
// The same into fields, which hold what a new ListSpans holds: for a reader
// of many lines, without copies. False for a line that is no entry (fields
// then hold nothing of use).
bool ParseListSpans(QByteArrayView line, ListSpans& fields);

// One line of a LIST reply (a trailing CR/LF is dropped); nullopt for lines
// that are no entry ("total 123", blank, junk).
std::optional<ListEntry> ParseListLine(QStringView line);

// The lines of one listing, one at a time, as they arrive: the entries share
// one copy of each run of equal permissions, owners and groups, as
// ParseListing's do.
class ListParser {
public:
    // As ParseListLine; a line without a line end becomes the entry's
    // dirEntry without a copy.
    std::optional<ListEntry> parseLine(const QString& line);

    // The last values shared (for the parser's own use).
    struct Repeats {
        QString permissions, owner, group;
    };

private:
    Repeats m_repeats;
};

// The longest line of a listing that can be an entry, in bytes before its LF
// (a CR included): a longer one is no entry, and no part of it is.
constexpr qsizetype kLongestListingLine = 1 << 20;

// A whole LIST data stream (CRLF or LF line ends, possibly no final line end),
// entries in listing order. A byte-order mark that begins the data is
// dropped. Each line is decoded as UTF-8, or as Latin-1 when it is no valid
// UTF-8; a line longer than kLongestListingLine is skipped.
QList<ListEntry> ParseListing(const QByteArray& data);

} // namespace tb
