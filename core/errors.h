#pragma once
// Numbered errors, raised by the pieces that "fail with an error" and
// reported by their callers as "Error: <number> <description>".
//
// How widget-free code fails:
// - Where the operator sees "Error: n text", throw tb::Error; the page that
//   shows the box catches it.
// - Otherwise (the caller decides what to tell, or nothing is shown) return
//   false and say why through an optional last argument:
//       bool save(const Values& values, QString* why = nullptr) const;
// - A catch that drops an error says, in a comment, who reports it instead
//   (or why nobody needs to).

#include <QString>
#include <exception>
#include <string>

namespace tb {

class Error : public std::exception {
public:
    Error(int number, QString description)
        : m_number(number), m_description(std::move(description)), m_what(m_description.toStdString()) {}
    int number() const { return m_number; }
    const QString& description() const { return m_description; }
    // "Error: <number> <description>", the text of the common error box.
    QString boxText() const { return QStringLiteral("Error: %1 %2").arg(m_number).arg(m_description); }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    int m_number;
    QString m_description;
    std::string m_what;
};

// Error numbers of our own (outside the FTPS control's 20001+ range).
enum ErrorNumber {
    ErrTypeMismatch = 13, // a value is not a number where one is needed
    ErrInvalidCall = 5,   // malformed argument (e.g. odd-length cipher text)
    ErrFileNotFound = 53,
    ErrPermissionDenied = 70,
    ErrPathFileAccess = 75,
    ErrDiskFull = 61,
};

} // namespace tb
