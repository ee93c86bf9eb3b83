/*
 * Computes a digest that can be fed in pieces. OpenSSL's EVP context serves SHA-256 and
 * libsodium's generic hash state serves BLAKE2b. The kind fixed at construction selects which
 * state every add and result call uses.
 */
#include <Wardwright/digest_p.h>

#include <Wardwright/exception.h>

#include <QtEndian>

#include <openssl/evp.h>
#include <openssl/sha.h>

namespace Wardwright {

Digest::Digest(Kind kind)
    : m_kind(kind)
    , m_sha256(EVP_MD_CTX_new(), EVP_MD_CTX_free)
{
    // sodium_init may be called again and again; only a negative answer means failure. The BLAKE2b
    // state is unkeyed, with crypto_generichash_BYTES of output.
    if (kind == Kind::Blake2b) {
        if (sodium_init() < 0)
            throw Exception("The cryptographic library cannot be initialised");
        crypto_generichash_init(&m_blake2b, nullptr, 0, crypto_generichash_BYTES);
    } else if (!m_sha256 || EVP_DigestInit_ex(m_sha256.get(), EVP_sha256(), nullptr) != 1) {
        throw Exception("The cryptographic library cannot compute SHA-256");
    }
}

Digest::~Digest() = default;

void Digest::add(QByteArrayView piece)
{
    if (m_kind == Kind::Blake2b)
        crypto_generichash_update(&m_blake2b, reinterpret_cast<const unsigned char *>(piece.data()), size_t(piece.size()));
    else
        EVP_DigestUpdate(m_sha256.get(), piece.data(), size_t(piece.size()));
}

void Digest::addField(QByteArrayView piece)
{
    char length[4];
    // Example: a 2-byte piece "ab" is preceded by 02 00 00 00, so the fields "ab","c" and "a","bc"
    // give different digests.
    qToLittleEndian(quint32(piece.size()), length);
    add(QByteArrayView(length, 4));
    add(piece);
}

QByteArray Digest::result()
{
    if (m_kind == Kind::Blake2b) {
        QByteArray digest(crypto_generichash_BYTES, Qt::Uninitialized);
        crypto_generichash_final(&m_blake2b, reinterpret_cast<unsigned char *>(digest.data()), size_t(digest.size()));
        return digest;
    }
    // SHA256_DIGEST_LENGTH is 32, the same as Sha256Size.
    QByteArray digest(SHA256_DIGEST_LENGTH, Qt::Uninitialized);
    EVP_DigestFinal_ex(m_sha256.get(), reinterpret_cast<unsigned char *>(digest.data()), nullptr);
    return digest;
}

} // namespace Wardwright
