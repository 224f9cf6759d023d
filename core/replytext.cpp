#include "core/replytext.h"

#include "core/errors.h"
#include "core/trace.h"

QString ColorFlagLabel() {
    const QChar esc(27);
    return QStringLiteral("Flags") + esc + QStringLiteral("[1;36m: ") + esc + QStringLiteral("[1;32m");
}

void ParseUserInfoColorFlags(const QString& info, const QString& label, QStringList& flags) {
    TraceHook("ParseUserInfoColorFlags");
    const qsizetype p = info.toUpper().indexOf(label.toUpper());
    if (p < 0 || label.isEmpty())
        return;
    const qsizetype start = p + label.size();
    qsizetype end = start;
    // The value runs to the next blank or to the end of its line.
    while (end < info.size() && info[end] != QLatin1Char(' ') && info[end] != QLatin1Char('\r') &&
           info[end] != QLatin1Char('\n'))
        ++end;
    const QString value = info.mid(start, end - start).trimmed();
    if (value.size() > 50)
        throw tb::Error(
            9, QStringLiteral("Subscript out of range: the flags \"%1\" are more than 50").arg(value.left(60)));
    while (flags.size() < 51)
        flags.append(QString());
    for (qsizetype j = 0; j < value.size(); ++j)
        flags[j + 1] = value.mid(j, 1);
}
