#pragma once
// Text routines of the directory listing: the owner, group and rights of a
// listing line, and the listing's date in the form YYYY-MM-DD.
//
// A listing date has three names on its way. The listed time is the date
// and time as the line lists them ("Jan 3 2025", "12-14-26 05:23AM"): the
// parser finds its words (listparser.cpp, parseUnix and parseDos, and the
// quick path beside them), ListFields::listedTime() joins them and
// ListEntry::listedTime keeps the result. DirList's fileTime is the text
// read as a date: the listed time, or a DOS form's date alone
// (dirListFileTime in core/ftpscontrollisting.cpp, for both listing paths;
// ListedLine::usualFileTime for the usual Unix form). The date text is what
// ParseDate and ListingDateText below make of fileTime (" 2025-01-03");
// ListingDates keeps those of the Unix form per month and day. A new date
// form is added to the parser, then to dirListFileTime if DirList should
// hand on less than the listed time, then to ListingDateText::read; a
// DOS-like form also to isDosDate (core/listingtext_p.h, which every stage
// shares) and to dosCentury (listing.cpp) for a two-digit year. Checked by
// tests/core/tst_listparser.cpp (entries, quickAndGeneralAgree: the listed
// time), tests/core/tst_ftpscontrol.cpp (largeListingAcrossReads,
// blockConsumerMatchesDirList: fileTime on each path),
// tests/core/tst_listing.cpp (parseDate, badDates, datesAgainstToday,
// turnOfTheYear, listingDatesMatchEachDate: the date text) and
// tests/siteops/tst_browser.cpp (dosYearsListed: the Date column); timed by
// bench/bench_listparse (the parser) and bench/bench_rows (rows with their
// dates).

#include <QDate>
#include <QLatin1StringView>
#include <QString>
#include <QStringView>

// Fields 0, 2 and 3 of the line (runs of blanks count as one). Throws
// tb::Error when the line has fewer than four fields.
void GetOwnerGroupRights(const QString& line, QString& owner, QString& group, QString& rights);

// " YYYY-MM-DD" for "Jun  5 12:34", "Dec 31 2001", "06-15-04" or
// "06-15-2004"; "UNKNOWN" for "unknown" or "0"; " " for "". A third word of
// four digits is the year; without one, the year is this year, or last year
// for a month after this one. A DOS form's two-digit year YY is 20YY, or
// 19YY where 20YY-MM-DD lies more than a year after today. Every two blanks
// of s become " 0" (so s changes). Throws
// tb::Error for a date it cannot read (no month name, no day, no calendar
// date).
QString ParseDate(QString& s);

namespace tb {
// The browser's directory test of an entry.
bool IsListedDirectory(bool isDir, QStringView fileName);

// GetOwnerGroupRights without copies: the fields as views of line.
void OwnerGroupRights(QStringView line, QStringView& owner, QStringView& group, QStringView& rights);
// The same for a line of Latin-1 (or ASCII) bytes.
void OwnerGroupRights(QLatin1StringView line, QLatin1StringView& owner, QLatin1StringView& group,
                      QLatin1StringView& rights);
bool IsListedDirectory(bool isDir, QLatin1StringView fileName);

// ParseDate's result for s, without changing s, and without a heap copy
// for the usual forms. Throws as ParseDate does.
class ListingDateText {
public:
    explicit ListingDateText(QStringView s);
    QStringView text() const { return m_size >= 0 ? QStringView(m_short, m_size) : QStringView(m_long); }

private:
    void read(QStringView s);

    char16_t m_short[11];
    qsizetype m_size = 0; // -1: the text is m_long
    QString m_long;
};

// The dates of a listing's Unix-style entries ("Mar  7 12:34") as
// ListingDateText gives them, each month and day worked out once: a listing
// of many entries has only a few hundred different ones. Only while a
// ListingDateScope is open ("today" stays put there).
class ListingDates {
public:
    // ListingDateText's text for an entry listed with this month name and
    // day; null when that is no date (ListingDateText then tells why), when
    // the words are no month name and one or two digits, or while the trace
    // is on (each date is then read, and traced, on its own).
    QLatin1StringView text(QLatin1StringView month, QLatin1StringView day);
    // The same for an entry listed with this third word (a time or a year):
    // a date with a four-digit year is written into room (null when it is
    // no calendar date); any other word is looked up as above.
    QLatin1StringView text(QLatin1StringView month, QLatin1StringView day, QLatin1StringView third,
                           char (&room)[11]);
    // Works out every month and day now: text() then only reads, also on
    // several threads at once.
    void workOutAll();

private:
    struct Entry {
        char text[11];
        qint8 state = 0; // 1: text holds the date; -1: no date; 0: not worked out yet
    };
    // Works out the entry of month m (0 for January) and day d.
    void workOut(Entry& e, int m, int d);
    static bool monthAndDay(QLatin1StringView month, QLatin1StringView day, int* m, int* d);
    Entry m_entries[12][32];
};

// While one of these is open, ParseDate takes "today" (for the year of a
// date without one, or with two digits of it) from the clock once, when the
// scope opens, instead of at every call: a whole listing is dated against
// one day. Scopes nest; the outermost one's day counts.
class ListingDateScope {
public:
    ListingDateScope();
    // The same with the given day, for a thread that reads dates for a
    // scope open on another: see day().
    explicit ListingDateScope(QDate day);
    // The day dates are read against on this thread now.
    static QDate day();
    ~ListingDateScope();
    ListingDateScope(const ListingDateScope&) = delete;
    ListingDateScope& operator=(const ListingDateScope&) = delete;
};
} // namespace tb
