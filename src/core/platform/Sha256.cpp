#include "core/platform/Sha256.hpp"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QV_SHA_X86 1
#endif

namespace qv {

namespace {

alignas(16) constexpr std::uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr std::array<std::uint32_t, 8> kInitial = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

#ifdef QV_SHA_X86
// The 64 rounds of every 64-byte block with the SHA extensions. The state is
// kept as the two halves the instructions want (ABEF and CDGH).
__attribute__((target("sha,sse4.1,ssse3"))) void compressBlocks(std::uint32_t* state, const unsigned char* data,
                                                                 qint64 count)
{
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    __m128i tmp = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0xB1);
    __m128i state1 = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4)), 0x1B);
    __m128i state0 = _mm_alignr_epi8(tmp, state1, 8);
    state1 = _mm_blend_epi16(state1, tmp, 0xF0);

    for (qint64 block = 0; block < count; ++block, data += 64) {
        const __m128i saved0 = state0;
        const __m128i saved1 = state1;
        __m128i w[4];
        for (int group = 0; group < 16; ++group) {
            __m128i& m = w[group % 4];
            if (group < 4) {
                m = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * group)), byteSwap);
            } else {
                // Words t..t+3 from t-16..t-13 (m), t-12.. (w[group-3]), t-8.. and t-4..t-1.
                const __m128i& previous = w[(group + 3) % 4];
                const __m128i& before = w[(group + 2) % 4];
                m = _mm_sha256msg1_epu32(m, w[(group + 1) % 4]);
                m = _mm_add_epi32(m, _mm_alignr_epi8(previous, before, 4));
                m = _mm_sha256msg2_epu32(m, previous);
            }
            __m128i message =
                _mm_add_epi32(m, _mm_load_si128(reinterpret_cast<const __m128i*>(kRound + 4 * group)));
            state1 = _mm_sha256rnds2_epu32(state1, state0, message);
            message = _mm_shuffle_epi32(message, 0x0E);
            state0 = _mm_sha256rnds2_epu32(state0, state1, message);
        }
        state0 = _mm_add_epi32(state0, saved0);
        state1 = _mm_add_epi32(state1, saved1);
    }

    tmp = _mm_shuffle_epi32(state0, 0x1B);
    state1 = _mm_shuffle_epi32(state1, 0xB1);
    state0 = _mm_blend_epi16(tmp, state1, 0xF0);
    state1 = _mm_alignr_epi8(state1, tmp, 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), state0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), state1);
}
#endif

} // namespace

bool Sha256::accelerated()
{
#ifdef QV_SHA_X86
    static const bool has = __builtin_cpu_supports("sha") && __builtin_cpu_supports("sse4.1") &&
                            __builtin_cpu_supports("ssse3");
    return has;
#else
    return false;
#endif
}

Sha256::Sha256() : Sha256(true) {}

Sha256::Sha256(bool allowAccelerated) : fast_(allowAccelerated && accelerated()), state_(kInitial)
{
    if (!fast_) {
        portable_.emplace(QCryptographicHash::Sha256);
    }
}

void Sha256::compress(const unsigned char* blocks, qint64 count)
{
#ifdef QV_SHA_X86
    compressBlocks(state_.data(), blocks, count);
#else
    Q_UNUSED(blocks);
    Q_UNUSED(count);
#endif
}

void Sha256::addData(const char* data, qint64 size)
{
    if (!fast_) {
        portable_->addData(QByteArrayView(data, size));
        return;
    }
    auto bytes = reinterpret_cast<const unsigned char*>(data);
    total_ += std::uint64_t(size);
    if (pendingSize_ > 0) {
        const int take = int(std::min<qint64>(64 - pendingSize_, size));
        std::memcpy(pending_.data() + pendingSize_, bytes, size_t(take));
        pendingSize_ += take;
        bytes += take;
        size -= take;
        if (pendingSize_ < 64) {
            return;
        }
        compress(pending_.data(), 1);
        pendingSize_ = 0;
    }
    if (size >= 64) {
        compress(bytes, size / 64);
        bytes += size / 64 * 64;
        size %= 64;
    }
    std::memcpy(pending_.data(), bytes, size_t(size));
    pendingSize_ = int(size);
}

QByteArray Sha256::result()
{
    if (!fast_) {
        return portable_->result();
    }
    // Padding: 0x80, zeros, then the length in bits, big-endian, ending a block.
    const std::uint64_t bits = total_ * 8;
    unsigned char tail[128] = {};
    std::memcpy(tail, pending_.data(), size_t(pendingSize_));
    tail[pendingSize_] = 0x80;
    const int length = pendingSize_ + 1 + 8 <= 64 ? 64 : 128;
    for (int i = 0; i < 8; ++i) {
        tail[length - 1 - i] = static_cast<unsigned char>(bits >> (8 * i));
    }
    compress(tail, length / 64);
    QByteArray digest(32, Qt::Uninitialized);
    for (int i = 0; i < 8; ++i) {
        digest[4 * i] = char(state_[i] >> 24);
        digest[4 * i + 1] = char(state_[i] >> 16);
        digest[4 * i + 2] = char(state_[i] >> 8);
        digest[4 * i + 3] = char(state_[i]);
    }
    return digest;
}

} // namespace qv
