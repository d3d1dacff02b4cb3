#pragma once
// SHA-256 of a byte stream, for content matching, through OpenSSL's EVP
// digest (which uses the processor's SHA instructions where it has them).
//
//   Sha256 hash;
//   hash.addData(bytes, size);   // as often as needed
//   QByteArray digest = hash.result();   // 32 bytes
//
// One object per stream; not shared between threads.

#include <QByteArray>

#include <memory>

struct evp_md_ctx_st;

namespace qv {

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void addData(const char* data, qint64 size);
    // The digest (32 bytes); the object is spent afterwards.
    QByteArray result();

private:
    struct Free {
        void operator()(evp_md_ctx_st* context) const;
    };
    std::unique_ptr<evp_md_ctx_st, Free> context_;
};

} // namespace qv
