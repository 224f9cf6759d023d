// The password cipher. Block and stream results are checked against
// libmcrypt's "rijndael-256" (an independent Rijndael with a 256-bit block),
// the 128-bit-block form against the published AES test vectors, and the
// stored form against cipher texts fixed once so that any change shows.

#include "core/cipher.h"
#include "core/errors.h"
#include "core/ini.h"
#include "core/seams.h"
#include "core/trace.h"
#include "tests/support/testsupport.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <cstring>
#include <mcrypt.h>

namespace {

// Builds UTF-16 little-endian bytes by hand, low byte then high byte of each code unit. For
// example, "a" gives 61 00, and a surrogate pair such as kEmoji gives four bytes.
QByteArray utf16le(const QString& text) {
    QByteArray bytes;
    for (QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

// The 32 key bytes made of a pass phrase's bytes.
QByteArray key32(const QByteArray& password) {
    // Keeps at most 32 bytes and pads the rest with zero bytes. An empty pass phrase becomes 32
    // zero bytes, and a 40-byte one loses its last 8 bytes.
    QByteArray key = password.left(32);
    key.append(QByteArray(32 - key.size(), '\0'));
    return key;
}

// Length prefix, message, zero padding to whole 32-byte blocks.
QByteArray framed(const QByteArray& message) {
    const qint32 length = qint32(message.size());
    // The message length goes little-endian into the first four bytes. The message follows, so the
    // prefix, not a terminator, marks where it ends.
    QByteArray stream(4, '\0');
    for (int i = 0; i < 4; ++i)
        stream[i] = char(quint32(length) >> (8 * i));
    stream += message;
    // Rounds prefix plus message up to whole 32-byte blocks. For example, 28 bytes give
    // (28+4+31)/32*32 = 32, while 29 bytes give (29+4+31)/32*32 = 64.
    const qsizetype n = (message.size() + 4 + 31) / 32 * 32;
    stream.append(QByteArray(n - stream.size(), '\0'));
    return stream;
}

// libmcrypt's Rijndael-256 in ECB mode over whole blocks.
QByteArray mcryptEcb(const QByteArray& key, QByteArray data, bool encrypt) {
    // Opens and closes the module on every call, so no key schedule carries over between rows.
    // qFatal ends the whole run, because without the reference cipher no row can be checked.
    MCRYPT td = mcrypt_module_open(const_cast<char*>("rijndael-256"), nullptr, const_cast<char*>("ecb"), nullptr);
    if (td == MCRYPT_FAILED)
        qFatal("libmcrypt has no rijndael-256");
    // Works on a copy because mcrypt_generic_init wants a writable pointer. The data was taken by
    // value, so the caller's block is also left untouched.
    QByteArray k = key;
    if (mcrypt_generic_init(td, k.data(), int(k.size()), nullptr) < 0)
        qFatal("mcrypt_generic_init failed");
    // ECB over the whole buffer, so the size must already be a multiple of 32. framed and the
    // 32-byte test blocks ensure this.
    const int rc = encrypt ? mcrypt_generic(td, data.data(), int(data.size()))
                           : mdecrypt_generic(td, data.data(), int(data.size()));
    if (rc != 0)
        qFatal("libmcrypt refused the data");
    mcrypt_generic_deinit(td);
    mcrypt_module_close(td);
    return data;
}

QByteArray randomBytes(QRandomGenerator& rng, int count) {
    // bounded(256) yields 0 to 255, so every byte value can occur. The seeded generator repeats
    // the same bytes on every run.
    QByteArray bytes(count, '\0');
    for (char& b : bytes)
        b = char(rng.bounded(256));
    return bytes;
}

// Cipher hex of one crafted framed block under a pass phrase: its first four
// bytes are the given prefix, the rest the given filler.
QString craftedHex(qint32 prefix, int blocks, const QString& passPhrase, char filler = 'A') {
    // The prefix is written straight into the first four bytes, skipping framed, so it need not
    // match the length that follows. Each 32-byte block is then enciphered on its own, as in ECB.
    QByteArray plain(32 * blocks, filler);
    for (int i = 0; i < 4; ++i)
        plain[i] = char(quint32(prefix) >> (8 * i));
    const QByteArray key = key32(utf16le(passPhrase));
    CRijndael cipher;
    // Tables are built before the key schedule, the same order every test here uses. gkey(8, 8)
    // sets a 256-bit block and a 256-bit key.
    cipher.gentables();
    cipher.gkey(8, 8, reinterpret_cast<const uint8_t*>(key.constData()));
    for (int offset = 0; offset < plain.size(); offset += 32)
        cipher.Encrypt(reinterpret_cast<uint8_t*>(plain.data()) + offset);
    // Upper-case hex, the form Encrypt produces, so Decrypt sees the same shape as a stored value.
    return QString::fromLatin1(plain.toHex().toUpper());
}

// One code point outside the BMP. As a QString it holds two code units, which is four UTF-16
// bytes.
const QString kEmoji = QString::fromUtf16(u"\U0001F511");

} // namespace

// QtTest runs each private slot as a test, feeding it every row added by the matching _data slot.
class TstCipher : public QObject {
    Q_OBJECT

private slots:
    void aesVectors_data();
    void aesVectors();
    void blockMatchesMcrypt_data();
    void blockMatchesMcrypt();
    void streamMatchesMcrypt_data();
    void streamMatchesMcrypt();
    void streamWithoutBounds();

    void roundTrip_data();
    void roundTrip();
    void hexLength_data();
    void hexLength();
    void storedLimit_data();
    void storedLimit();
    void blankGivesEmpty_data();
    void blankGivesEmpty();
    void deterministic();
    void golden_data();
    void golden();

    void decryptGivesEmpty_data();
    void decryptGivesEmpty();
    void decryptRaises_data();
    void decryptRaises();
    void craftedPrefix_data();
    void craftedPrefix();

    void cipherKeySetting_data();
    void cipherKeySetting();
    void passPhraseCutAt32Bytes();
    void traceHooks();

private:
    // Kept for the life of the test object. storedLimit, cipherKeySetting and traceHooks still set
    // up a TempHome of their own.
    tbtest::TempHome m_home;
};

// ---- the block cipher ----------------------------------------------------------

// FIPS-197 appendix C: the 128-bit block of Rijndael is AES.
void TstCipher::aesVectors_data() {
    QTest::addColumn<int>("nk");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("cipher");

    // All three rows use one plain block and differ only in key length: nk of 4, 6 or 8 words,
    // which is 16, 24 or 32 bytes.
    const QByteArray plain = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    QTest::newRow("C.1 AES-128") << 4 << QByteArray::fromHex("000102030405060708090a0b0c0d0e0f") << plain
                                 << QByteArray::fromHex("69c4e0d86a7b0430d8cdb78070b4c55a");
    QTest::newRow("C.2 AES-192") << 6 << QByteArray::fromHex("000102030405060708090a0b0c0d0e0f1011121314151617")
                                 << plain << QByteArray::fromHex("dda97ca4864cdfe06eaf70a0ec0d7191");
    QTest::newRow("C.3 AES-256") << 8
                                 << QByteArray::fromHex(
                                        "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f")
                                 << plain << QByteArray::fromHex("8ea2b7ca516745bfeafc49904b496089");
}

void TstCipher::aesVectors() {
    QFETCH(int, nk);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, cipher);

    CRijndael rijndael;
    rijndael.gentables();
    // A block of 4 words is 128 bits, the AES block size, so the class must match FIPS-197 at that
    // setting.
    rijndael.gkey(4, nk, reinterpret_cast<const uint8_t*>(key.constData()));

    QByteArray block = plain;
    rijndael.Encrypt(reinterpret_cast<uint8_t*>(block.data()));
    QCOMPARE(block.toHex(), cipher.toHex());
    // Deciphering in place with the same key schedule must bring back the plain block.
    rijndael.Decrypt(reinterpret_cast<uint8_t*>(block.data()));
    QCOMPARE(block.toHex(), plain.toHex());
}

void TstCipher::blockMatchesMcrypt_data() {
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("block");

    // Fixed edge cases come first, then random rows.
    QTest::newRow("zero key, zero block") << QByteArray(32, '\0') << QByteArray(32, '\0');
    QTest::newRow("all ones") << QByteArray(32, '\xFF') << QByteArray(32, '\xFF');
    QByteArray counting(32, '\0');
    for (int i = 0; i < 32; ++i)
        counting[i] = char(i);
    QTest::newRow("counting key and block") << counting << counting;

    // A fixed seed keeps the 40 random rows the same on every run, so a failing row can be rerun
    // by its name.
    QRandomGenerator rng(0x7011B700);
    for (int i = 0; i < 40; ++i) {
        const QByteArray key = randomBytes(rng, 32);
        const QByteArray block = randomBytes(rng, 32);
        QTest::addRow("random %d", i) << key << block;
    }
}

void TstCipher::blockMatchesMcrypt() {
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, block);

    CRijndael rijndael;
    rijndael.gentables();
    rijndael.gkey(8, 8, reinterpret_cast<const uint8_t*>(key.constData()));

    QByteArray enciphered = block;
    rijndael.Encrypt(reinterpret_cast<uint8_t*>(enciphered.data()));
    // Compared as hex so a mismatch shows readable bytes.
    QCOMPARE(enciphered.toHex(), mcryptEcb(key, block, true).toHex());

    // The same block taken as cipher text.
    QByteArray deciphered = block;
    rijndael.Decrypt(reinterpret_cast<uint8_t*>(deciphered.data()));
    QCOMPARE(deciphered.toHex(), mcryptEcb(key, block, false).toHex());

    // The enciphered block must also decipher back to the input under the same object.
    rijndael.Decrypt(reinterpret_cast<uint8_t*>(enciphered.data()));
    QCOMPARE(enciphered.toHex(), block.toHex());
}

void TstCipher::streamMatchesMcrypt_data() {
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("password");

    // Pass phrases enter as UTF-16LE bytes, the form the front ends derive their key from.
    const QByteArray pod = utf16le(QStringLiteral("Pod475"));
    QTest::newRow("one character") << utf16le(QStringLiteral("a")) << pod;
    // 27 bytes plus the prefix is 31, padded to one block. 28 bytes fill it exactly, and 29 bytes
    // spill into a second block of 64.
    QTest::newRow("27 bytes") << QByteArray(27, 'x') << pod;
    QTest::newRow("28 bytes fill one block") << QByteArray(28, 'x') << pod;
    QTest::newRow("29 bytes start a second") << QByteArray(29, 'x') << pod;
    // Equal plain blocks stay equal in ECB: blocks 1 and 2 are the same.
    QTest::newRow("repeated blocks") << QByteArray(28, 'p') + QByteArray(64, 'q') << pod;
    QTest::newRow("non-ASCII text") << utf16le(QStringLiteral("Pässwörd пароль ") + kEmoji) << pod;
    // An empty pass phrase is present, not absent, so the stream is enciphered under 32 zero key
    // bytes.
    QTest::newRow("empty pass phrase") << utf16le(QStringLiteral("secret")) << QByteArray();
    // 20 characters are 40 bytes. Because the reference uses key32, the match shows that
    // EncryptData ignores the 8 bytes of "TAIL" too.
    QTest::newRow("pass phrase over 32 bytes")
        << utf16le(QStringLiteral("secret")) << utf16le(QStringLiteral("0123456789abcdefTAIL"));
    QRandomGenerator rng(475);
    for (int i = 0; i < 6; ++i) {
        // Sizes from 1 to 299, each with a random 32-byte password.
        const int size = int(rng.bounded(1, 300));
        QTest::addRow("random %d bytes", size) << randomBytes(rng, size) << randomBytes(rng, 32);
    }
}

void TstCipher::streamMatchesMcrypt() {
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, password);

    CRijndael cipher;
    const std::optional<QByteArray> stream = cipher.EncryptData(message, password);
    QVERIFY(stream.has_value());
    // Even a one-character message fills a whole 32-byte block.
    QCOMPARE(stream->size() % 32, 0);
    QCOMPARE(stream->toHex(), mcryptEcb(key32(password), framed(message), true).toHex());

    // A fresh object deciphers, so nothing but the password needs to carry over from enciphering.
    CRijndael other;
    const std::optional<QByteArray> back = other.DecryptData(*stream, password);
    QVERIFY(back.has_value());
    QCOMPARE(back->toHex(), message.toHex());
}

void TstCipher::streamWithoutBounds() {
    const QByteArray some("abcd");
    CRijndael cipher;
    // Either argument missing yields nullopt. DecryptData also refuses an empty stream and a
    // length that isn't a multiple of 32, such as 33.
    QVERIFY(!cipher.EncryptData(std::nullopt, some));
    QVERIFY(!cipher.EncryptData(some, std::nullopt));
    QVERIFY(!cipher.DecryptData(std::nullopt, some));
    QVERIFY(!cipher.DecryptData(QByteArray(32, 'x'), std::nullopt));
    QVERIFY(!cipher.DecryptData(QByteArray(), some));
    QVERIFY(!cipher.DecryptData(QByteArray(33, 'x'), some));
}

// ---- the front ends --------------------------------------------------------

void TstCipher::roundTrip_data() {
    QTest::addColumn<QString>("text");

    QTest::newRow("one letter") << QStringLiteral("a");
    QTest::newRow("plain password") << QStringLiteral("Password1");
    QTest::newRow("umlauts") << QStringLiteral("Pässwörd");
    QTest::newRow("cyrillic") << QStringLiteral("пароль");
    QTest::newRow("surrogate pair") << QStringLiteral("key") + kEmoji + QStringLiteral("!");
    QTest::newRow("leading blanks") << QStringLiteral("  secret");
    QTest::newRow("trailing blanks") << QStringLiteral("secret   ");
    QTest::newRow("single character and blanks") << QStringLiteral(" x ");
    // Only plain spaces count as blank (see blankGivesEmpty), so a tab and a no-break space
    // encipher normally.
    QTest::newRow("tab is not a blank") << QStringLiteral("\t");
    QTest::newRow("no-break space is not a blank") << QString(QChar(0x00A0));
    QTest::newRow("control characters") << QStringLiteral("a\r\nb\x01");
    // A NUL code unit must survive, since the length prefix, not a terminator, bounds the text.
    QTest::newRow("NUL code unit") << QString(QChar(0)) + QStringLiteral("z");
    // 14 characters are 28 bytes, which with the prefix fill one block. 15 characters need a
    // second block.
    QTest::newRow("14 characters") << QString(14, QLatin1Char('m'));
    QTest::newRow("15 characters") << QString(15, QLatin1Char('m'));
    QTest::newRow("long text") << QStringLiteral("0123456789").repeated(50);
}

void TstCipher::roundTrip() {
    QFETCH(QString, text);

    const QString hex = Encrypt(text);
    // Output is upper-case hex in whole groups of 64 digits, one group per 32-byte block.
    QVERIFY2(QRegularExpression(QStringLiteral("^(?:[0-9A-F]{64})+$")).match(hex).hasMatch(), qPrintable(hex));
    QCOMPARE(Decrypt(hex), text);
    // Lower-case digits read the same.
    QCOMPARE(Decrypt(hex.toLower()), text);
}

void TstCipher::hexLength_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("digits");

    // Digits = round_up(2 × chars + 4, 32) × 2. For example, 14 characters give 32 bytes and 64
    // digits, 15 give 64 and 128, and 63 give 130, rounded to 160 bytes, for 320 digits.
    const int lengths[][2] = {{1, 64},   {14, 64},  {15, 128}, {30, 128}, {31, 192},
                              {46, 192}, {47, 256}, {62, 256}, {63, 320}};
    for (const auto& [chars, digits] : lengths)
        QTest::addRow("%d characters", chars) << QString(chars, QLatin1Char('k')) << digits;
    // A surrogate pair counts as two code units.
    QTest::newRow("7 pairs = 14 units") << kEmoji.repeated(7) << 64;
    // 16 code units are 32 bytes; adding the prefix makes 36, which rounds to 64 bytes and 128
    // digits.
    QTest::newRow("8 pairs = 16 units") << kEmoji.repeated(8) << 128;
}

void TstCipher::hexLength() {
    QFETCH(QString, text);
    QFETCH(int, digits);
    QCOMPARE(Encrypt(text).size(), digits);
    // CipherTextLength takes the UTF-16 unit count and must agree with what Encrypt actually
    // produces.
    QCOMPARE(tb::CipherTextLength(text.size()), digits);
}

// The longest password stored enciphered is exactly the longest whose cipher
// text comes back whole from the settings file, for every kind of character.
void TstCipher::storedLimit_data() {
    QTest::addColumn<QString>("unit");
    QTest::newRow("ASCII") << QStringLiteral("p");
    QTest::newRow("non-ASCII") << QStringLiteral("\u00FC");
    QTest::newRow("CJK") << QStringLiteral("\u5BC6");
}

void TstCipher::storedLimit() {
    QFETCH(QString, unit);
    // A TempHome of its own so this test writes a settings file just for itself.
    tbtest::TempHome home;
    const QString general = tb::IniPath(tb::kGeneralIni);
    // true only if the value writes, reads back and deciphers to the same password. A failed
    // write, a changed read or a thrown error all count as false.
    const auto storedAndRead = [&](qsizetype length) {
        const QString password = unit.repeated(length);
        if (!WriteINI(QStringLiteral("APPL"), QStringLiteral("PASSWORD"), Encrypt(password), general))
            return false;
        const QString read = ReadINI(QStringLiteral("APPL"), QStringLiteral("PASSWORD"), QString(), general);
        try {
            return Decrypt(read) == password;
        } catch (const tb::Error&) {
            return false; // a cut cipher text that can't even be framed
        }
    };
    // Per the hexLength table, 46 units give 192 digits and 47 give 256. Each unit here is one
    // code unit, so the limit falls in the same place in every row.
    QCOMPARE(tb::kMaxEncipheredValue, 46);
    QVERIFY(storedAndRead(tb::kMaxEncipheredValue));
    QVERIFY(!storedAndRead(tb::kMaxEncipheredValue + 1));
}

void TstCipher::blankGivesEmpty_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("one blank") << QStringLiteral(" ");
    QTest::newRow("three blanks") << QStringLiteral("   ");
}

void TstCipher::blankGivesEmpty() {
    QFETCH(QString, text);
    // Blank text yields the empty string, not a block of spaces, under the built-in key and any
    // other key alike.
    QCOMPARE(Encrypt(text), QString());
    QCOMPARE(tb::EncryptWithKey(text, QStringLiteral("other")), QString());
    QCOMPARE(Decrypt(QString()), QString());
}

void TstCipher::deterministic() {
    const QString text = QStringLiteral("same every time");
    const QString first = Encrypt(text);
    // No salt or IV, so the same text under the same key always gives the same hex.
    QCOMPARE(Encrypt(text), first);
    // With no key setting, Encrypt uses the built-in key.
    QCOMPARE(tb::EncryptWithKey(text, QStringLiteral("Pod475")), first);
    // Changing one letter changes the output.
    QVERIFY(Encrypt(QStringLiteral("same every timE")) != first);
}

// Cipher texts under the built-in key; these are what existing settings files hold.
void TstCipher::golden_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("hex");

    struct Golden {
        // char16_t literals fix the exact code units whatever the source file encoding.
        const char16_t* text;
        const char* hex;
    };
    static const Golden goldens[] = {
        {u"a", "BB93764CC40ED605729059F897EE64A8DC2AF82149FF32D06E964A854AF47CB2"},
        {u"Password1", "8ADFB4559A19D0751CCEA4ECE523EC5352EC773944119BFBA3F1A685E2C93248"},
        {u"P\u00E4ssw\u00F6rd", "03AFDF44DF4A24AB99E35E8303D72D5D1E5FCED1FD5132B9458CFD4005E0A64D"},
        {u"\u043F\u0430\u0440\u043E\u043B\u044C", "4995F0CE4247E2F1127C9F83DCF42476436D380F317345565F9038DB0A12A364"},
        {u" secret ", "836B434A304E97353AC017CBB2F3E538BB5EFAB418B29F112DEFD4B4375E6977"},
        {u"abcdefghijklmno", "5869F0A17EFFAFC0956D1926BCD9E8D54334C13D09C778AE79F926AAA1D46077"
                             "18EDF3C07794B4B86CD2F8D435DA5A9881258606E2EE8D601FD63691584E296B"},
    };
    for (const Golden& g : goldens) {
        const QString text = QString::fromUtf16(g.text);
        QTest::addRow("\"%s\"", qPrintable(text)) << text << QString::fromLatin1(g.hex);
    }
}

void TstCipher::golden() {
    QFETCH(QString, text);
    QFETCH(QString, hex);
    QCOMPARE(Encrypt(text), hex);
    // Stored hex must still decipher to the same text, or existing settings files would stop
    // reading.
    QCOMPARE(Decrypt(hex), text);
}

void TstCipher::decryptGivesEmpty_data() {
    QTest::addColumn<QString>("hex");

    // 70 characters: 144 bytes framed, 160 enciphered, 320 digits.
    const QString longer = Encrypt(QStringLiteral("x").repeated(70));
    QCOMPARE(longer.size(), 320);

    // Well-formed hex that isn't whole blocks gives the empty string, as 62, 2, 254 or 66 digits
    // show. So does a whole-block stream whose prefix outruns it.
    QTest::newRow("62 digits") << QStringLiteral("0").repeated(62);
    QTest::newRow("2 digits") << QStringLiteral("AB");
    QTest::newRow("cut to 254 digits") << longer.left(254);
    QTest::newRow("a byte past the last block") << Encrypt(QStringLiteral("abc")) + QStringLiteral("00");
    // Whole blocks, but the prefix counts bytes the stream no longer holds.
    QTest::newRow("cut to 256 digits") << longer.left(256);
    // Only the first block is kept, yet its prefix still says 140 bytes.
    QTest::newRow("cut to 64 digits") << longer.left(64);
}

void TstCipher::decryptGivesEmpty() {
    QFETCH(QString, hex);
    QCOMPARE(Decrypt(hex), QString());
}

void TstCipher::decryptRaises_data() {
    QTest::addColumn<QString>("hex");

    const QString valid = Encrypt(QStringLiteral("secret"));
    QTest::newRow("one digit") << QStringLiteral("A");
    QTest::newRow("odd length") << valid + QStringLiteral("0");
    // An odd digit count, like a single digit, raises ErrInvalidCall rather than returning empty.
    QTest::newRow("63 digits") << valid.left(63);
    // 64 digits, a whole block by count, but no pair is hex.
    QTest::newRow("ZZ pairs") << QStringLiteral("ZZ").repeated(32);
    QTest::newRow("non-hex pair at the end") << valid.left(62) + QStringLiteral("G0");
    QTest::newRow("blank inside") << valid.left(10) + QStringLiteral(" 0") + valid.mid(12);
    // Pairs must be two hex digits exactly; a sign or a blank isn't accepted as part of a number.
    QTest::newRow("sign in a pair") << valid.left(10) + QStringLiteral("-1") + valid.mid(12);
    QTest::newRow("0x prefix") << QStringLiteral("0x") + valid.mid(2);
    // An Arabic-Indic digit is a Unicode digit but not an ASCII hex digit.
    QTest::newRow("non-ASCII digit") << QString(QChar(0x0661)) + valid.mid(1);
}

void TstCipher::decryptRaises() {
    QFETCH(QString, hex);
    try {
        const QString text = Decrypt(hex);
        // Reaching here means Decrypt returned, so the row fails and shows what came back.
        QFAIL(qPrintable(QStringLiteral("no error; returned \"%1\"").arg(text)));
    } catch (const tb::Error& e) {
        // Malformed hex reports ErrInvalidCall with a non-empty description.
        QCOMPARE(e.number(), int(tb::ErrInvalidCall));
        QVERIFY(!e.description().isEmpty());
    }
}

// Streams whose length prefix has a chosen value, enciphered under the
// built-in key without going through the framing.
void TstCipher::craftedPrefix_data() {
    QTest::addColumn<qint32>("prefix");
    QTest::addColumn<int>("blocks");
    QTest::addColumn<bool>("raises");
    QTest::addColumn<int>("chars");

    // A prefix of zero or below raises, even though the blocks decipher correctly.
    QTest::newRow("zero") << qint32(0) << 1 << true << 0;
    QTest::newRow("minus one") << qint32(-1) << 1 << true << 0;
    QTest::newRow("most negative") << qint32(INT32_MIN) << 2 << true << 0;
    // An odd byte count, or a count past the stream's bytes, gives the empty string. One block
    // holds 28 text bytes, so 28 yields 14 characters and 29 yields none.
    QTest::newRow("one odd byte") << qint32(1) << 1 << false << 0;
    QTest::newRow("whole block") << qint32(28) << 1 << false << 14;
    QTest::newRow("one past the block") << qint32(29) << 1 << false << 0;
    // Two blocks hold 60 text bytes, which is 30 characters.
    QTest::newRow("whole two blocks") << qint32(60) << 2 << false << 30;
    QTest::newRow("largest") << qint32(INT32_MAX) << 2 << false << 0;
}

void TstCipher::craftedPrefix() {
    QFETCH(qint32, prefix);
    QFETCH(int, blocks);
    QFETCH(bool, raises);
    QFETCH(int, chars);

    const QString hex = craftedHex(prefix, blocks, QStringLiteral("Pod475"));
    if (raises) {
        // Stop here for raising rows, since there is no text to compare.
        QVERIFY_THROWS_EXCEPTION(tb::Error, Decrypt(hex));
        return;
    }
    // The filler 'A' 'A' reads as the code unit U+4141.
    QCOMPARE(Decrypt(hex), QString(chars, QChar(0x4141)));
}

// ---- the key in force --------------------------------------------------------

void TstCipher::cipherKeySetting_data() {
    QTest::addColumn<bool>("writeKey");
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("expectedKey");

    // No setting and an empty setting both fall back to the built-in key.
    QTest::newRow("no setting") << false << QString() << QStringLiteral("Pod475");
    QTest::newRow("empty setting") << true << QString() << QStringLiteral("Pod475");
    QTest::newRow("own key") << true << QStringLiteral("Tollbrook-2024") << QStringLiteral("Tollbrook-2024");
    QTest::newRow("non-ASCII key") << true << QStringLiteral("Schlüssel") << QStringLiteral("Schlüssel");
}

void TstCipher::cipherKeySetting() {
    QFETCH(bool, writeKey);
    QFETCH(QString, setting);
    QFETCH(QString, expectedKey);

    tbtest::TempHome home;
    const QString general = tb::IniPath(tb::kGeneralIni);
    // Every row starts with an APPL section present, so rows differ only in CIPHER_KEY.
    QVERIFY(WriteINI(QStringLiteral("APPL"), QStringLiteral("PASSWORD"), QString(), general));
    if (writeKey)
        QVERIFY(WriteINI(QStringLiteral("APPL"), QStringLiteral("CIPHER_KEY"), setting, general));
    // CipherKey reports the key read from the settings file, or the built-in one.
    QCOMPARE(tb::CipherKey(), expectedKey);

    const QString text = QStringLiteral("secret");
    const QString hex = Encrypt(text);
    // Encrypt must use exactly the key CipherKey reports.
    QCOMPARE(hex, tb::EncryptWithKey(text, expectedKey));
    QCOMPARE(Decrypt(hex), text);
    // The hex matches the built-in key's output exactly when the key in force is the built-in one.
    const bool sameAsBuiltIn = hex == tb::EncryptWithKey(text, QStringLiteral("Pod475"));
    QCOMPARE(sameAsBuiltIn, expectedKey == QStringLiteral("Pod475"));
}

// Only the first 32 key bytes (16 characters) count.
void TstCipher::passPhraseCutAt32Bytes() {
    const QString text = QStringLiteral("secret");
    const QString stem = QStringLiteral("0123456789abcdef");
    // 16 characters are 32 bytes, so any tail beyond them changes nothing.
    QCOMPARE(tb::EncryptWithKey(text, stem + QStringLiteral("one")), tb::EncryptWithKey(text, stem));
    QCOMPARE(tb::EncryptWithKey(text, stem + QStringLiteral("two")), tb::EncryptWithKey(text, stem));
    // Dropping the 16th character does change the result, so the cut falls exactly at 32 bytes.
    QVERIFY(tb::EncryptWithKey(text, stem.left(15)) != tb::EncryptWithKey(text, stem));
}

void TstCipher::traceHooks() {
    tbtest::TempHome home;
    const QDateTime moment(QDate(2024, 3, 9), QTime(10, 0));
    // A fixed clock makes the debug file name known in advance.
    tb::SetClock([moment] { return moment; });
    // Trace output is switched on just for these calls and off again, with the clock restored, so
    // later tests write no trace.
    gTraceOn = true;
    const QString hex = Encrypt(QStringLiteral("x"));
    Decrypt(hex);
    Decrypt(QString());
    gTraceOn = false;
    tb::SetClock({});

    const QByteArray log = home.read(tb::DebugFileName(moment));
    // Each call logs one line ending in CRLF. Decrypt logs even for empty input, giving two
    // Decrypt lines.
    QCOMPARE(log.count(" - Encrypt\r\n"), 1);
    QCOMPARE(log.count(" - Decrypt\r\n"), 2);
}

// Runs the tests without creating a GUI application.
QTEST_GUILESS_MAIN(TstCipher)
#include "tst_cipher.moc"
