#pragma once
// The text of a downloaded .nfo or .diz file as the viewer shows it. These
// files are written in the PC's OEM character set (code page 437, whose box
// and block characters draw the art), so the bytes are decoded as that set,
// never as UTF-8 or Latin-1. Widget-free.

#include <QByteArray>
#include <QString>

namespace tb {

// The most bytes of a downloaded text file the viewer shows: 1 MiB, far
// beyond any real .nfo or .diz (a few kilobytes); a bigger file gets a
// message instead.
constexpr qint64 kNfoMaxBytes = 1024 * 1024;

// The character of one code page 437 byte as the viewer shows it: 0x20-0x7E
// as ASCII, 0x01-0x1F and 0x7F as the code page's graphic symbols (a face,
// the card suits, arrows, the house) but TAB, LF and CR as themselves, NUL
// as a blank, and 0x80-0xFF from the code page's table.
QChar Cp437Char(unsigned char byte);

// The bytes decoded as code page 437, split into lines at CR LF, a lone CR
// or a lone LF, and joined again with each line followed by CR LF. Empty for
// empty bytes; a last line without a line end still counts.
QString NfoText(const QByteArray& bytes);

} // namespace tb
