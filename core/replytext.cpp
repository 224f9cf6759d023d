#include "core/replytext.h"

#include "core/errors.h"
#include "core/trace.h"

QString ColorFlagLabel() {
    const QChar esc(27);
    return QStringLiteral("Flags") + esc + QStringLiteral("[1;36m: ") + esc + QStringLiteral("[1;32m");
}

QString ReadUserFlags(QStringView reply, qsizetype start) {
    qsizetype end = start;
    // The value runs to the next blank or to the end of its line.
    while (end < reply.size() && reply[end] != u' ' && reply[end] != u'\t' && reply[end] != u'\r' && reply[end] != u'\n')
        ++end;
    const QString value = reply.mid(start, end - start).trimmed().toString();
    if (value.size() > kMaxUserFlags)
        throw tb::Error(9, QStringLiteral("Subscript out of range: the flags \"%1\" are more than %2")
                               .arg(value.left(60))
                               .arg(kMaxUserFlags));
    return value;
}

void ParseUserInfoColorFlags(const QString& info, const QString& label, QStringList& flags) {
    TraceHook("ParseUserInfoColorFlags");
    if (label.isEmpty())
        return;
    // The search ignores case in the text itself: a position found in an
    // upper-cased copy is wrong once upper-casing lengthens the text
    // ("ß" becomes "SS").
    const qsizetype p = info.indexOf(label, 0, Qt::CaseInsensitive);
    if (p < 0)
        return;
    const auto isBlank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    // Blanks between the label and the value don't hide it.
    qsizetype start = p + label.size();
    while (start < info.size() && isBlank(info[start]))
        ++start;
    const QString value = ReadUserFlags(info, start);
    while (flags.size() < 51)
        flags.append(QString());
    for (qsizetype j = 0; j < value.size(); ++j)
        flags[j + 1] = value.mid(j, 1);
}

int FinalReplyCode(const QString& replyText) {
    QStringView text(replyText);
    while (text.endsWith(u"\r\n"))
        text.chop(2);
    const qsizetype start = text.lastIndexOf(u"\r\n");
    // Line 0 is the command line: a final reply is a line after it.
    if (start < 0)
        return 0;
    const QStringView last = text.mid(start + 2);
    if (last.size() < 3 || (last.size() > 3 && last[3] != u' '))
        return 0;
    for (int i = 0; i < 3; ++i)
        if (last[i] < u'0' || last[i] > u'9')
            return 0;
    const int code = last.first(3).toInt();
    return code >= 200 && code < 600 ? code : 0; // a 1xx reply is never the last
}
