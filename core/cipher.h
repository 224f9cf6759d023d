#pragma once
// The password cipher: Rijndael with a 256-bit block and a 256-bit key in
// ECB mode, over a 4-byte little-endian length prefix and the text's UTF-16LE
// bytes, stored as upper-case hexadecimal text.

#include "core/ini.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

class CRijndael {
public:
    CRijndael();

    void gentables();
    // nb, nk: block and key length in 32-bit words (4..8); key holds 4*nk bytes.
    void gkey(int nb, int nk, const uint8_t* key);
    // One block of 4*Nb bytes, in place.
    void Encrypt(uint8_t* buff) const;
    void Decrypt(uint8_t* buff) const;

    // The framed stream of a message; nullopt stands for "an array with no bounds".
    // DecryptData gives nullopt for a stream it cannot frame and throws
    // tb::Error when the deciphered length prefix is below 1.
    std::optional<QByteArray> EncryptData(const std::optional<QByteArray>& message,
                                          const std::optional<QByteArray>& password);
    std::optional<QByteArray> DecryptData(const std::optional<QByteArray>& in,
                                          const std::optional<QByteArray>& password);

private:
    static uint32_t RotateLeftLong(uint32_t x, int n);
    static uint8_t RotateLeftByte(uint8_t x, int n);
    // Four bytes to a word, the first byte least significant, and back.
    static uint32_t PackWord(const uint8_t* b);
    static void UnpackWord(uint32_t a, uint8_t* b);
    static uint8_t GfDouble(uint8_t a);
    uint8_t GfMultiply(uint8_t x, uint8_t y) const;
    uint32_t SubstituteWord(uint32_t a) const;
    uint32_t GfProductWord(uint32_t x, uint32_t y) const;
    uint32_t InverseMixColumn(uint32_t x) const;
    uint8_t SboxEntry(uint8_t x) const;

    // Field tables (antilog, log), S-box and inverse, round constants.
    uint8_t m_fbsub[256]{}, m_rbsub[256]{}, m_ptab[256]{}, m_ltab[256]{}, m_rco[30]{};
    // Forward and inverse round tables.
    uint32_t m_ftable[256]{}, m_rtable[256]{};
    // Key schedules, room for the largest Nb * (Nr + 1).
    uint32_t m_fkey[120]{}, m_rkey[120]{};
    int m_Nb = 0, m_Nk = 0, m_Nr = 0;
    // Source columns of the row shifts, three per column.
    uint8_t m_fi[24]{}, m_ri[24]{};
};

namespace tb {
// The length rule of the cipher text: a 4-byte length prefix and two bytes
// per UTF-16 code unit, filled up to whole 32-byte blocks, two hexadecimal
// digits a byte.
constexpr int kCipherBlockBytes = 32;
constexpr int kCipherPrefixBytes = 4;
// The cipher text's length, in hexadecimal digits, of a text of that many code units.
constexpr qsizetype CipherTextLength(qsizetype units) {
    const qsizetype bytes = kCipherPrefixBytes + 2 * units;
    return (bytes + kCipherBlockBytes - 1) / kCipherBlockBytes * kCipherBlockBytes * 2;
}
// The most code units a text may have for its cipher text to fit in that many digits.
constexpr qsizetype LongestEncipherable(qsizetype digits) {
    return ((digits / 2) / kCipherBlockBytes * kCipherBlockBytes - kCipherPrefixBytes) / 2;
}
// The longest value (a password) that is stored enciphered in a settings file
// and still reads back whole.
constexpr qsizetype kMaxEncipheredValue = LongestEncipherable(kIniMaxValue);
static_assert(CipherTextLength(kMaxEncipheredValue) <= kIniMaxValue &&
              CipherTextLength(kMaxEncipheredValue + 1) > kIniMaxValue);

// The key in force: the CIPHER_KEY setting of section APPL of the general
// file, or "Pod475" when that is empty.
QString CipherKey();
// The front ends with an explicit pass phrase.
QString EncryptWithKey(const QString& text, const QString& passPhrase);
QString DecryptWithKey(const QString& hex, const QString& passPhrase);
} // namespace tb

// Text to cipher hex; "" for an empty or blanks-only text.
QString Encrypt(const QString& text);
// Cipher hex to text; "" for "" and for a stream it cannot frame. Throws
// tb::Error for malformed text (odd length, a non-hex pair, a length prefix below 1).
QString Decrypt(const QString& hex);
