/*
 * Feeds a byte stream into an OpenSSL digest context that the object owns from construction to
 * destruction; addData() may run many times, and result() finalises the context, so it comes last.
 */
#include "core/platform/Sha256.hpp"

#include <openssl/evp.h>

#include <new>

namespace qv {

void Sha256::Free::operator()(evp_md_ctx_st* context) const { EVP_MD_CTX_free(context); }

Sha256::Sha256() : context_(EVP_MD_CTX_new())
{
    // Only allocation can fail here: SHA-256 is always built into the library.
    if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1) {
        throw std::bad_alloc();
    }
}

Sha256::~Sha256() = default;

void Sha256::addData(const char* data, qint64 size)
{
    if (size > 0) {
        EVP_DigestUpdate(context_.get(), data, size_t(size));
    }
}

QByteArray Sha256::result()
{
    // The buffer takes the longest digest OpenSSL can produce and is then cut to the length it
    // reports, 32 bytes here.
    QByteArray digest(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int length = 0;
    EVP_DigestFinal_ex(context_.get(), reinterpret_cast<unsigned char*>(digest.data()), &length);
    digest.truncate(int(length));
    return digest;
}

} // namespace qv
