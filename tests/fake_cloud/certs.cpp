/*
 * Makes P-256 keys and X.509 certificates in memory with OpenSSL, for TLS in tests. IssueCert()
 * builds both kinds: MakeCA() calls it without an issuer to get a self-signed CA, and that
 * KeyAndCert can be passed back as the issuer of server certificates. Each result owns its key and
 * certificate through handles; failing to make the key, an extension or the signature throws.
 */
#include "tests/fake_cloud/certs.hpp"

#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <unistd.h>

#include <atomic>
#include <stdexcept>

namespace orvik::test {
namespace {

// The context names the subject and issuer from which OpenSSL works out "hash" and "keyid".
// X509_add_ext() stores a copy, so the handle still frees its own.
void addExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  Handle<X509_EXTENSION, X509_EXTENSION_free> ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str()));
  if (!ext || !X509_add_ext(cert, ext.get(), -1)) throw std::runtime_error("cannot add certificate extension");
}

}  // namespace

std::string KeyAndCert::CertPem() const {
  Handle<BIO, BIO_free_all> bio(BIO_new(BIO_s_mem()));
  PEM_write_bio_X509(bio.get(), cert.get());
  char* data = nullptr;
  long n = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(n));
}

KeyAndCert IssueCert(const KeyAndCert* issuer, const CertOptions& o) {
  static std::atomic<long> serial{1};
  KeyAndCert out{Handle<EVP_PKEY, EVP_PKEY_free>(EVP_EC_gen("P-256")), Handle<X509, X509_free>(X509_new())};
  X509* x = out.cert.get();
  if (!out.key || !x) throw std::runtime_error("cannot make a key");
  // The field counts from 0, so 2 means X.509 v3, the version that allows extensions.
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), serial++);
  X509_gmtime_adj(X509_getm_notBefore(x), o.validFromSeconds);
  X509_gmtime_adj(X509_getm_notAfter(x), o.validUntilSeconds);
  X509_set_pubkey(x, out.key.get());
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(o.commonName.c_str()),
                             -1, -1, 0);
  X509* signer = issuer ? issuer->cert.get() : x;
  X509_set_issuer_name(x, X509_get_subject_name(signer));

  addExtension(x, signer, NID_basic_constraints, o.isCA ? "critical,CA:TRUE" : "critical,CA:FALSE");
  addExtension(x, signer, NID_key_usage,
               o.isCA ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature,keyEncipherment");
  // Hashes the public key, so X509_set_pubkey() must come first. An issued certificate's authority
  // identifier is copied from its issuer's subject identifier.
  addExtension(x, signer, NID_subject_key_identifier, "hash");
  if (issuer) addExtension(x, signer, NID_authority_key_identifier, "keyid:always");
  if (!o.isCA) {
    addExtension(x, signer, NID_ext_key_usage, "serverAuth");
    std::string san;
    for (const auto& d : o.dnsNames) san += (san.empty() ? "DNS:" : ",DNS:") + d;
    for (const auto& ip : o.ipAddresses) san += (san.empty() ? "IP:" : ",IP:") + ip;
    if (!san.empty()) addExtension(x, signer, NID_subject_alt_name, san);
  }
  EVP_PKEY* signingKey = issuer ? issuer->key.get() : out.key.get();
  // Signed last: the signature covers the fields and extensions set above.
  if (!X509_sign(x, signingKey, EVP_sha256())) throw std::runtime_error("cannot sign a certificate");
  return out;
}

KeyAndCert MakeCA(const std::string& commonName) {
  // Each CA's name is its own, so that several test CAs can be trusted at once.
  static std::atomic<int> made{0};
  return IssueCert(nullptr, {.commonName = commonName + " " + std::to_string(++made) + "-" + std::to_string(getpid()),
                             .dnsNames = {},
                             .ipAddresses = {},
                             .isCA = true});
}

}  // namespace orvik::test
