#pragma once
// SHA-256 of a byte stream, for content matching. Uses the processor's SHA
// instructions when it has them (several times faster than the portable
// code, which is what makes hashing candidate duplicates cheap), else Qt's
// portable implementation. Both give the same digest.
//
//   Sha256 hash;
//   hash.addData(bytes, size);   // as often as needed
//   QByteArray digest = hash.result();   // 32 bytes
//
// One object per stream; not shared between threads.

#include <QByteArray>
#include <QCryptographicHash>

#include <array>
#include <cstdint>
#include <optional>

namespace qv {

class Sha256 {
public:
    Sha256();

    void addData(const char* data, qint64 size);
    // The digest (32 bytes); the object is spent afterwards.
    QByteArray result();

    // Whether this processor has the SHA instructions.
    static bool accelerated();
    // Tests: force the portable path.
    explicit Sha256(bool allowAccelerated);

private:
    void compress(const unsigned char* blocks, qint64 count);

    bool fast_;
    std::optional<QCryptographicHash> portable_;
    std::array<std::uint32_t, 8> state_;
    std::array<unsigned char, 64> pending_{};
    int pendingSize_ = 0;
    std::uint64_t total_ = 0;
};

} // namespace qv
