// The content hash against known digests and Qt's own SHA-256, over lengths
// around the block and padding edges and in uneven pieces.

#include "core/platform/Sha256.hpp"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace qv;

namespace {

// The last piece is cut to what is left: 65 bytes in pieces of 64 are added as 64 and 1. Empty
// data adds nothing, so the result is the hash of no input. The piece must be above zero, or the
// loop would not advance.
QByteArray digestInPieces(const QByteArray& data, qint64 piece)
{
    Sha256 hash;
    for (qint64 at = 0; at < data.size(); at += piece) {
        hash.addData(data.constData() + at, std::min<qint64>(piece, data.size() - at));
    }
    return hash.result();
}

} // namespace

TEST(Sha256Test, KnownDigests)
{
    const struct {
        QByteArray input;
        const char* hex;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {QByteArray(1'000'000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex);
        EXPECT_EQ(digestInPieces(c.input, std::max<qint64>(1, c.input.size())).toHex(), c.hex);
    }
}

TEST(Sha256Test, EveryLengthAndPieceSizeMatchesQtsHash)
{
    // A fixed seed gives the same bytes on each run, so a failing length and piece can be
    // repeated.
    QRandomGenerator random(42);
    QByteArray data(300'000, Qt::Uninitialized);
    for (char& byte : data) {
        byte = char(random.generate());
    }
    // Padding takes at least 9 bytes in blocks of 64: 55 + 9 fills one block, while 56 needs a
    // second. The same edge returns at 119 and 120.
    for (qint64 length : {0, 1, 55, 56, 63, 64, 65, 119, 120, 127, 128, 129, 1000, 4096, 65'537, 300'000}) {
        const QByteArray input = data.left(length);
        const QByteArray expected = QCryptographicHash::hash(input, QCryptographicHash::Sha256);
        for (qint64 piece : {1, 7, 63, 64, 65, 1000, 300'000}) {
            SCOPED_TRACE(std::to_string(length) + " in pieces of " + std::to_string(piece));
            EXPECT_EQ(digestInPieces(input, piece), expected);
        }
    }
}
