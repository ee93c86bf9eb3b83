#pragma once

#include <Wardwright/wardwright_core_export.h>

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

#include <sodium.h>

typedef struct evp_md_ctx_st EVP_MD_CTX;

namespace Wardwright {

// The digest of bytes that may arrive in pieces: SHA-256, which processors compute in
// hardware, or BLAKE2b, which earlier versions recorded for the template file.
class WARDWRIGHT_CORE_EXPORT Digest
{
public:
    enum class Kind { Sha256, Blake2b };
    static constexpr int Sha256Size = 32;

    // Throws Exception when the cryptographic library cannot compute the digest.
    explicit Digest(Kind kind = Kind::Sha256);
    ~Digest();
    Digest(const Digest &) = delete;
    Digest &operator=(const Digest &) = delete;

    void add(QByteArrayView piece);
    // Adds piece after its length (32 bits, little-endian), so that fields that follow
    // one another cannot be told apart differently.
    void addField(QByteArrayView piece);
    QByteArray result();

private:
    Kind m_kind;
    crypto_generichash_state m_blake2b;
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX *)> m_sha256;
};

} // namespace Wardwright
