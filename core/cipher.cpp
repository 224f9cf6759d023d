/*
 * Implements Rijndael for block and key lengths of 4 to 8 words, with tables computed at run time,
 * and on it the password cipher between text and upper-case hex. Encrypt and Decrypt take the key
 * from CipherKey; the WithKey functions turn text and pass phrase into UTF-16LE bytes; EncryptData
 * and DecryptData form the 32-byte key, call gentables, then gkey(8, 8), then run each 32-byte
 * block through the one-block Encrypt or Decrypt. gentables must precede gkey and the block calls,
 * since both read its tables; the framed calls do this every time.
 */
#include "core/cipher.h"

#include "core/errors.h"
#include "core/ini.h"
#include "core/seams.h"
#include "core/trace.h"

#include <algorithm>
#include <cstring>

// Rijndael in its 32-bit table form: one round of the cipher is, for every
// column, four look-ups in a round table (rotated by 0, 8, 16 and 24 bits)
// XORed with the round key. A column word holds row 0 in its least
// significant byte, so byte 4j + r of a block is row r of column j.

namespace {

// Coefficients of InvMixColumns, in the order of the rows they produce from
// row 0 down.
constexpr uint8_t kInCo[4] = {0x0B, 0x0D, 0x09, 0x0E};

// The key the class works with is always 32 bytes; shorter pass phrases are
// padded with zeros, longer ones cut.
constexpr int kKeyBytes = 32;
// The framed streams use 8-word blocks, the same 32 bytes passed as Nb = 8 to gkey below.
constexpr int kBlockBytes = tb::kCipherBlockBytes;
// The longest block and key in words; it sizes the round state, and three shift sources per column
// give m_fi its 24 entries.
constexpr int kMaxWords = 8;

constexpr QLatin1StringView kDefaultPassPhrase("Pod475");

// Low byte first: 'A' (U+0041) becomes 41 00; a character outside the BMP stays two surrogate
// units, four bytes.
QByteArray Utf16LeBytes(const QString& text) {
    QByteArray bytes(text.size() * 2, '\0');
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text.at(i).unicode();
        bytes[2 * i] = char(unit & 0xFF);
        bytes[2 * i + 1] = char(unit >> 8);
    }
    return bytes;
}

// A trailing odd byte cannot form a code unit and is dropped.
QString FromUtf16LeBytes(const QByteArray& bytes) {
    QString text(bytes.size() / 2, Qt::Uninitialized);
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = QChar(char16_t(data[2 * i] | (data[2 * i + 1] << 8)));
    return text;
}

// An empty text counts too, as all_of over no characters is true, so it also enciphers to "".
bool IsBlankOnly(const QString& text) {
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c == QLatin1Char(' '); });
}

int HexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

// The 32-byte key made from a pass phrase's bytes: byte i to position i,
// zeros after its end, nothing past position 31.
void FormKey(const QByteArray& password, uint8_t (&key)[kKeyBytes]) {
    std::memset(key, 0, sizeof key);
    // The phrase arrives as UTF-16LE, two bytes a unit: 16 units fill the key, longer phrases lose
    // their tail, and a 6-unit phrase leaves 20 zero bytes.
    const auto count = std::min<qsizetype>(password.size(), kKeyBytes);
    std::memcpy(key, password.constData(), size_t(count));
}

} // namespace

// ---- helpers ---------------------------------------------------------------

uint32_t CRijndael::RotateLeftLong(uint32_t x, int n) {
    // n is masked to 0..31 and 0 returns x unchanged, since shifting a 32-bit value by 32 is
    // undefined; RotateLeftByte keeps the same rule for 0..7.
    n &= 31;
    return n == 0 ? x : (x << n) | (x >> (32 - n));
}

uint8_t CRijndael::RotateLeftByte(uint8_t x, int n) {
    n &= 7;
    return n == 0 ? x : uint8_t((x << n) | (x >> (8 - n)));
}

uint32_t CRijndael::PackWord(const uint8_t* b) {
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

void CRijndael::UnpackWord(uint32_t a, uint8_t* b) {
    b[0] = uint8_t(a);
    b[1] = uint8_t(a >> 8);
    b[2] = uint8_t(a >> 16);
    b[3] = uint8_t(a >> 24);
}

// Multiplication by 2 in GF(2^8) reduced by the Rijndael polynomial 0x11B: 0x80 shifts out its top
// bit and becomes 0x1B.
uint8_t CRijndael::GfDouble(uint8_t a) {
    return uint8_t((a << 1) ^ ((a & 0x80) ? 0x1B : 0x00));
}

// Works through the log and antilog tables, so gentables must have run: x * y = 3^((log x + log y)
// mod 255). Zero has no logarithm and is caught first; 3 * 3 gives m_ptab[2] = 5.
uint8_t CRijndael::GfMultiply(uint8_t x, uint8_t y) const {
    if (x == 0 || y == 0)
        return 0;
    return m_ptab[(m_ltab[x] + m_ltab[y]) % 255];
}

uint32_t CRijndael::SubstituteWord(uint32_t a) const {
    uint8_t b[4];
    UnpackWord(a, b);
    for (uint8_t& x : b)
        x = m_fbsub[x];
    return PackWord(b);
}

uint32_t CRijndael::GfProductWord(uint32_t x, uint32_t y) const {
    uint8_t xb[4], yb[4];
    UnpackWord(x, xb);
    UnpackWord(y, yb);
    return GfMultiply(xb[0], yb[0]) ^ GfMultiply(xb[1], yb[1]) ^ GfMultiply(xb[2], yb[2]) ^ GfMultiply(xb[3], yb[3]);
}

// Each output row is a dot product of the column with a rotated coefficient word: m holds 0B, 0D,
// 09, 0E from the low byte up and gives row 3, and each rotation by 24 moves every coefficient one
// byte down, so row 2 uses 0D, 09, 0E, 0B.
uint32_t CRijndael::InverseMixColumn(uint32_t x) const {
    uint8_t b[4];
    const uint32_t m = PackWord(kInCo);
    b[3] = uint8_t(GfProductWord(m, x));
    const uint32_t m2 = RotateLeftLong(m, 24);
    b[2] = uint8_t(GfProductWord(m2, x));
    const uint32_t m3 = RotateLeftLong(m2, 24);
    b[1] = uint8_t(GfProductWord(m3, x));
    const uint32_t m4 = RotateLeftLong(m3, 24);
    b[0] = uint8_t(GfProductWord(m4, x));
    return PackWord(b);
}

// Needs x above 0, as gentables sets entry 0 itself. For x = 1: y = 1, then 1 ^ 2 ^ 4 ^ 8 ^ 16 =
// 0x1F, and 0x1F ^ 0x63 = 0x7C.
uint8_t CRijndael::SboxEntry(uint8_t x) const {
    // The field inverse of x, then the affine map.
    uint8_t y = m_ptab[255 - m_ltab[x]];
    uint8_t result = y;
    for (int i = 1; i <= 4; ++i)
        result ^= RotateLeftByte(y, i);
    return uint8_t(result ^ 0x63);
}

// ---- tables and key schedule -----------------------------------------------

CRijndael::CRijndael() = default;

// The log tables come first because SboxEntry and GfMultiply read them; the round tables come last
// because they read both S-boxes.
void CRijndael::gentables() {
    // Powers of the generator 3 and their logarithms.
    m_ltab[0] = 0;
    m_ptab[0] = 1;
    m_ltab[1] = 0;
    m_ptab[1] = 3;
    m_ltab[3] = 1;
    // Each power is the previous one times 3, that is p ^ 2p: m_ptab[2] = 3 ^ 6 = 5. As 3
    // generates all 255 nonzero bytes, each gets a logarithm; 1 comes round again at i = 255, and
    // mod 255 in GfMultiply treats that 255 like 0.
    for (int i = 2; i < 256; ++i) {
        m_ptab[i] = uint8_t(m_ptab[i - 1] ^ GfDouble(m_ptab[i - 1]));
        m_ltab[m_ptab[i]] = uint8_t(i);
    }

    m_fbsub[0] = 0x63;
    m_rbsub[0x63] = 0;
    for (int i = 1; i < 256; ++i) {
        const uint8_t y = SboxEntry(uint8_t(i));
        m_fbsub[i] = y;
        m_rbsub[y] = uint8_t(i);
    }

    // Doubling gives 1, 2, 4 ... 0x80, 0x1B, 0x36; the schedule reads at most 29 of them, for Nb =
    // 8 and Nk = 4.
    uint8_t y = 1;
    for (uint8_t& rc : m_rco) {
        rc = y;
        y = GfDouble(y);
    }

    // A forward entry packs 2s, s, s, 3s from row 0 up, what one S-box output adds to each row of
    // its column; Encrypt rotates it by 8, 16 and 24 bits for the other rows. The inverse entry
    // packs 0E, 09, 0D, 0B times the inverse S-box byte.
    for (int i = 0; i < 256; ++i) {
        const uint8_t s = m_fbsub[i];
        const uint8_t fb[4] = {GfDouble(s), s, s, uint8_t(s ^ GfDouble(s))};
        m_ftable[i] = PackWord(fb);

        const uint8_t t = m_rbsub[i];
        const uint8_t rb[4] = {GfMultiply(kInCo[3], t), GfMultiply(kInCo[2], t), GfMultiply(kInCo[1], t),
                               GfMultiply(kInCo[0], t)};
        m_rtable[i] = PackWord(rb);
    }
}

void CRijndael::gkey(int nb, int nk, const uint8_t* key) {
    if (nb < 4 || nb > kMaxWords || nk < 4 || nk > kMaxWords || key == nullptr)
        throw tb::Error(
            tb::ErrInvalidCall,
            QStringLiteral("Rijndael block and key lengths must be 4 to 8 words (got %1 and %2)").arg(nb).arg(nk));

    m_Nb = nb;
    m_Nk = nk;
    // With 8 and 8: 14 rounds, 15 round keys of 8 words, 120 words, exactly the size of m_fkey and
    // m_rkey.
    m_Nr = 6 + std::max(m_Nb, m_Nk);

    const int c1 = 1;
    // Rows 1 to 3 shift by 1, 2, 3 columns, or by 1, 3, 4 for 8-word blocks. m_fi[3j + r - 1] is
    // the column whose row r moves into column j: for Nb = 8 and j = 7, columns 0, 2 and 3; m_ri
    // adds Nb to stay non-negative.
    const int c2 = m_Nb >= 8 ? 3 : 2;
    const int c3 = m_Nb >= 8 ? 4 : 3;
    for (int j = 0, m = 0; j < m_Nb; ++j, m += 3) {
        m_fi[m] = uint8_t((j + c1) % m_Nb);
        m_fi[m + 1] = uint8_t((j + c2) % m_Nb);
        m_fi[m + 2] = uint8_t((j + c3) % m_Nb);
        m_ri[m] = uint8_t((m_Nb + j - c1) % m_Nb);
        m_ri[m + 1] = uint8_t((m_Nb + j - c2) % m_Nb);
        m_ri[m + 2] = uint8_t((m_Nb + j - c3) % m_Nb);
    }

    const int n = m_Nb * (m_Nr + 1);
    for (int i = 0; i < m_Nk; ++i)
        m_fkey[i] = PackWord(key + 4 * i);

    // The first word of each Nk-word group is rotated by one byte, substituted and XORed with a
    // round constant; the rest chain by XOR, and i + j < n stops at the schedule's end.
    for (int j = m_Nk, k = 0; j < n; j += m_Nk, ++k) {
        m_fkey[j] = m_fkey[j - m_Nk] ^ SubstituteWord(RotateLeftLong(m_fkey[j - 1], 24)) ^ m_rco[k];
        if (m_Nk <= 6) {
            for (int i = 1; i < m_Nk && i + j < n; ++i)
                m_fkey[i + j] = m_fkey[i + j - m_Nk] ^ m_fkey[i + j - 1];
        } else {
            for (int i = 1; i < 4 && i + j < n; ++i)
                m_fkey[i + j] = m_fkey[i + j - m_Nk] ^ m_fkey[i + j - 1];
            // Keys of more than six words also substitute word 4 of each group.
            if (j + 4 < n)
                m_fkey[j + 4] = m_fkey[j + 4 - m_Nk] ^ SubstituteWord(m_fkey[j + 3]);
            for (int i = 5; i < m_Nk && i + j < n; ++i)
                m_fkey[i + j] = m_fkey[i + j - m_Nk] ^ m_fkey[i + j - 1];
        }
    }

    // Equivalent inverse cipher: round keys in reverse order, the middle
    // ones passed through InvMixColumns.
    for (int j = 0; j < m_Nb; ++j)
        m_rkey[j + n - m_Nb] = m_fkey[j];
    // With n = 120 and Nb = 8, the forward key of round 1 at i = 8 goes to k = 104, second from
    // the end; the loops around this one copy the outer two keys unchanged.
    for (int i = m_Nb; i < n - m_Nb; i += m_Nb) {
        const int k = n - m_Nb - i;
        for (int j = 0; j < m_Nb; ++j)
            m_rkey[k + j] = InverseMixColumn(m_fkey[i + j]);
    }
    for (int j = n - m_Nb; j < n; ++j)
        m_rkey[j - n + m_Nb] = m_fkey[j];
}

// ---- one block -------------------------------------------------------------

void CRijndael::Encrypt(uint8_t* buff) const {
    // x and y swap after each round, so a round reads the last output without copying; words
    // beyond Nb stay zero.
    uint32_t a[kMaxWords] = {}, b[kMaxWords] = {};
    uint32_t *x = a, *y = b;

    for (int i = 0; i < m_Nb; ++i)
        a[i] = PackWord(buff + 4 * i) ^ m_fkey[i];

    int k = m_Nb;
    // k walks m_fkey in order: after Nr - 1 rounds it stands at Nb * Nr, and the last round reads
    // the final Nb words.
    for (int round = 1; round < m_Nr; ++round) {
        for (int j = 0, m = 0; j < m_Nb; ++j, m += 3) {
            // Row 0 comes from column j and rows 1 to 3 from the shifted columns in m_fi, so four
            // look-ups give ShiftRows, SubBytes and MixColumns together.
            y[j] = m_fkey[k++] ^ m_ftable[uint8_t(x[j])] ^ RotateLeftLong(m_ftable[uint8_t(x[m_fi[m]] >> 8)], 8) ^
                   RotateLeftLong(m_ftable[uint8_t(x[m_fi[m + 1]] >> 16)], 16) ^
                   RotateLeftLong(m_ftable[uint8_t(x[m_fi[m + 2]] >> 24)], 24);
        }
        std::swap(x, y);
    }

    // The last round has no MixColumns: S-box only.
    for (int j = 0, m = 0; j < m_Nb; ++j, m += 3) {
        y[j] = m_fkey[k++] ^ uint32_t(m_fbsub[uint8_t(x[j])]) ^ RotateLeftLong(m_fbsub[uint8_t(x[m_fi[m]] >> 8)], 8) ^
               RotateLeftLong(m_fbsub[uint8_t(x[m_fi[m + 1]] >> 16)], 16) ^
               RotateLeftLong(m_fbsub[uint8_t(x[m_fi[m + 2]] >> 24)], 24);
    }

    for (int i = 0; i < m_Nb; ++i)
        UnpackWord(y[i], buff + 4 * i);
    std::fill(std::begin(a), std::end(a), 0u);
    std::fill(std::begin(b), std::end(b), 0u);
}

void CRijndael::Decrypt(uint8_t* buff) const {
    uint32_t a[kMaxWords] = {}, b[kMaxWords] = {};
    uint32_t *x = a, *y = b;

    for (int i = 0; i < m_Nb; ++i)
        a[i] = PackWord(buff + 4 * i) ^ m_rkey[i];

    int k = m_Nb;
    for (int round = 1; round < m_Nr; ++round) {
        for (int j = 0, m = 0; j < m_Nb; ++j, m += 3) {
            y[j] = m_rkey[k++] ^ m_rtable[uint8_t(x[j])] ^ RotateLeftLong(m_rtable[uint8_t(x[m_ri[m]] >> 8)], 8) ^
                   RotateLeftLong(m_rtable[uint8_t(x[m_ri[m + 1]] >> 16)], 16) ^
                   RotateLeftLong(m_rtable[uint8_t(x[m_ri[m + 2]] >> 24)], 24);
        }
        std::swap(x, y);
    }

    for (int j = 0, m = 0; j < m_Nb; ++j, m += 3) {
        y[j] = m_rkey[k++] ^ uint32_t(m_rbsub[uint8_t(x[j])]) ^ RotateLeftLong(m_rbsub[uint8_t(x[m_ri[m]] >> 8)], 8) ^
               RotateLeftLong(m_rbsub[uint8_t(x[m_ri[m + 1]] >> 16)], 16) ^
               RotateLeftLong(m_rbsub[uint8_t(x[m_ri[m + 2]] >> 24)], 24);
    }

    for (int i = 0; i < m_Nb; ++i)
        UnpackWord(y[i], buff + 4 * i);
    std::fill(std::begin(a), std::end(a), 0u);
    std::fill(std::begin(b), std::end(b), 0u);
}

// ---- framed streams --------------------------------------------------------

std::optional<QByteArray> CRijndael::EncryptData(const std::optional<QByteArray>& message,
                                                 const std::optional<QByteArray>& password) {
    if (!message || !password)
        return std::nullopt;
    // The length prefix is a signed 32-bit count.
    if (message->size() > qsizetype(INT32_MAX) - 4 - kBlockBytes)
        return std::nullopt;

    uint8_t key[kKeyBytes];
    FormKey(*password, key);
    // Tables and schedule are rebuilt on every call, so a fresh object needs no setup; 8 and 8
    // match the 32-byte key and block.
    gentables();
    gkey(8, 8, key);

    const auto length = int32_t(message->size());
    // The 4-byte prefix plus two bytes a unit, rounded up to whole blocks: 5 units make 14 bytes
    // and one block, 14 units exactly 32, 15 units 34 and so 64.
    const qsizetype n = (qsizetype(length) + 4 + kBlockBytes - 1) / kBlockBytes * kBlockBytes;
    QByteArray stream(n, '\0');
    auto* data = reinterpret_cast<uint8_t*>(stream.data());
    // The length goes first, least significant byte first; the zeros after the message are the
    // padding.
    UnpackWord(uint32_t(length), data);
    if (length > 0)
        std::memcpy(data + 4, message->constData(), size_t(length));

    for (qsizetype offset = 0; offset < n; offset += kBlockBytes)
        Encrypt(data + offset);
    std::fill(std::begin(key), std::end(key), uint8_t(0));
    return stream;
}

std::optional<QByteArray> CRijndael::DecryptData(const std::optional<QByteArray>& in,
                                                 const std::optional<QByteArray>& password) {
    if (!in || !password)
        return std::nullopt;
    const qsizetype m = in->size();
    // A stream without a whole block has no length prefix to read.
    if (m == 0 || m % kBlockBytes != 0)
        return std::nullopt;

    uint8_t key[kKeyBytes];
    FormKey(*password, key);
    gentables();
    gkey(8, 8, key);

    QByteArray out = *in;
    auto* data = reinterpret_cast<uint8_t*>(out.data());
    for (qsizetype offset = 0; offset < m; offset += kBlockBytes)
        Decrypt(data + offset);
    std::fill(std::begin(key), std::end(key), uint8_t(0));

    // The prefix is checked only after deciphering: with a wrong pass phrase, a value above m - 4
    // gives nullopt, one below 1 throws, and any other value returns that many bytes.
    const auto length = int32_t(PackWord(data));
    if (qsizetype(length) > m - 4)
        return std::nullopt;
    if (length < 1)
        throw tb::Error(tb::ErrInvalidCall,
                        QStringLiteral("Invalid cipher text: the deciphered length %1 is below 1").arg(length));
    // Taking only length bytes drops the padding; an odd length leaves an odd byte that
    // FromUtf16LeBytes drops.
    return out.mid(4, length);
}

// ---- front ends ------------------------------------------------------------

namespace tb {

QString CipherKey() {
    const QString key = ReadINI(QStringLiteral("APPL"), QStringLiteral("CIPHER_KEY"), QString(), IniPath(kGeneralIni));
    return key.isEmpty() ? QString(kDefaultPassPhrase) : key;
}

QString EncryptWithKey(const QString& text, const QString& passPhrase) {
    if (IsBlankOnly(text))
        return QString();
    CRijndael cipher;
    const std::optional<QByteArray> stream = cipher.EncryptData(Utf16LeBytes(text), Utf16LeBytes(passPhrase));
    if (!stream)
        return QString();
    // Two upper-case digits per byte, so one 32-byte block becomes 64 characters.
    return QString::fromLatin1(stream->toHex().toUpper());
}

QString DecryptWithKey(const QString& hex, const QString& passPhrase) {
    if (hex.isEmpty())
        return QString();
    const qsizetype c = hex.size();
    if (c % 2 != 0)
        throw Error(ErrInvalidCall,
                    QStringLiteral("Invalid cipher text: odd number of hexadecimal digits (%1)").arg(c));

    QByteArray bytes(c / 2, '\0');
    // Pairs are read high nibble first; the error gives the pair's position counting from 1, so
    // "zz" at i = 4 reports 5.
    for (qsizetype i = 0; i < c; i += 2) {
        const int high = HexDigit(hex.at(i));
        const int low = HexDigit(hex.at(i + 1));
        if (high < 0 || low < 0)
            throw Error(ErrInvalidCall, QStringLiteral("Invalid cipher text: \"%1\" at position %2 is not "
                                                       "a hexadecimal number")
                                            .arg(hex.mid(i, 2))
                                            .arg(i + 1));
        bytes[i / 2] = char((high << 4) | low);
    }

    CRijndael cipher;
    const std::optional<QByteArray> message = cipher.DecryptData(bytes, Utf16LeBytes(passPhrase));
    return message ? FromUtf16LeBytes(*message) : QString();
}

} // namespace tb

// The blank test comes before CipherKey, so blank text never reads the settings; EncryptWithKey
// repeats it for direct callers.
QString Encrypt(const QString& text) {
    TraceHook("Encrypt");
    if (IsBlankOnly(text))
        return QString();
    return tb::EncryptWithKey(text, tb::CipherKey());
}

QString Decrypt(const QString& hex) {
    TraceHook("Decrypt");
    if (hex.isEmpty())
        return QString();
    return tb::DecryptWithKey(hex, tb::CipherKey());
}
