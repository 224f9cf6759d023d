#include "core/listing.h"

#include "core/errors.h"
#include "core/seams.h"
#include "core/trace.h"

#include <QDate>
#include <QStringList>

namespace {

[[noreturn]] void conversionError(const QString& what) {
    throw tb::Error(tb::ErrTypeMismatch, QStringLiteral("Type mismatch: %1").arg(what));
}

int twoDigitNumber(const QString& text, const QString& date) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (!ok || n < 0 || n > 99)
        conversionError(QStringLiteral("\"%1\" in the date \"%2\" is not a number").arg(text, date));
    return n;
}

} // namespace

void GetOwnerGroupRights(const QString& line, QString& owner, QString& group, QString& rights) {
    TraceHook("GetOwnerGroupRights");
    QString collapsed;
    collapsed.reserve(line.size());
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == QLatin1Char(' ') && i > 0 && line[i - 1] == QLatin1Char(' '))
            continue;
        collapsed += line[i];
    }
    const QStringList fields = collapsed.split(QLatin1Char(' '));
    if (fields.size() < 4)
        throw tb::Error(9, QStringLiteral("Subscript out of range: the listing line \"%1\" has fewer than four fields")
                               .arg(line.left(80)));
    rights = fields[0];
    owner = fields[2];
    group = fields[3];
}

QString ParseDate(QString& s) {
    TraceHook("ParseDate");
    if (s.toUpper() == QLatin1String("UNKNOWN") || s == QLatin1String("0"))
        return QStringLiteral("UNKNOWN");
    s.replace(QStringLiteral("  "), QStringLiteral(" 0"));
    QString result;
    if (s.size() == 8) {
        const int month = twoDigitNumber(s.left(2), s);
        const int day = twoDigitNumber(s.mid(3, 2), s);
        result = QStringLiteral("20%1-%2-%3")
                     .arg(s.right(2))
                     .arg(month, 2, 10, QLatin1Char('0'))
                     .arg(day, 2, 10, QLatin1Char('0'));
    } else if (!s.isEmpty()) {
        static const QStringList months = {QStringLiteral("JAN"), QStringLiteral("FEB"), QStringLiteral("MAR"),
                                           QStringLiteral("APR"), QStringLiteral("MAY"), QStringLiteral("JUN"),
                                           QStringLiteral("JUL"), QStringLiteral("AUG"), QStringLiteral("SEP"),
                                           QStringLiteral("OCT"), QStringLiteral("NOV"), QStringLiteral("DEC")};
        const QStringList words = s.split(QLatin1Char(' '));
        const int month = int(months.indexOf(words.value(0).toUpper())) + 1;
        if (month == 0)
            conversionError(QStringLiteral("\"%1\" is no month of a listing date").arg(words.value(0)));
        if (words.size() < 2)
            conversionError(QStringLiteral("the listing date \"%1\" has no day").arg(s));
        const int day = twoDigitNumber(words[1], s);
        const QDate today = tb::Now().date();
        int year = today.year();
        if (!QDate(year, month, day).isValid() && !(month == 2 && day == 29 && QDate(year - 1, 2, 29).isValid()))
            conversionError(QStringLiteral("\"%1\" is no calendar date").arg(s));
        if (month > today.month())
            --year;
        result = QStringLiteral("%1-%2-%3")
                     .arg(year, 4, 10, QLatin1Char('0'))
                     .arg(month, 2, 10, QLatin1Char('0'))
                     .arg(day, 2, 10, QLatin1Char('0'));
    }
    return QLatin1Char(' ') + result;
}

namespace tb {
bool IsListedDirectory(bool isDir, const QString& fileName) {
    return isDir || fileName.contains(QStringLiteral("./")) ||
           fileName.toUpper().contains(QStringLiteral("INCOMPLETE"));
}
} // namespace tb
