#include "sha256.hpp"

#ifdef __APPLE__
#include <CommonCrypto/CommonDigest.h>
#else
#include <openssl/evp.h>
#endif

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "handle.hpp"

namespace orvik {

#ifdef __APPLE__
// CommonCrypto is part of the system: Orvik.app needs no OpenSSL of its own.
struct Sha256::Ctx {
  Ctx() { CC_SHA256_Init(&state); }
  void update(std::string_view data) {
    // CC_LONG is 32 bits wide.
    while (!data.empty()) {
      const size_t n = std::min<size_t>(data.size(), UINT32_MAX);
      CC_SHA256_Update(&state, data.data(), CC_LONG(n));
      data.remove_prefix(n);
    }
  }
  std::string digest() {
    unsigned char out[CC_SHA256_DIGEST_LENGTH];
    CC_SHA256_Final(out, &state);
    return {reinterpret_cast<char*>(out), sizeof out};
  }
  CC_SHA256_CTX state;
};
#else
namespace {

// Fetched once: an implicit lookup on every digest costs more than hashing a small file.
const EVP_MD* sha256Algorithm() {
  static const Handle<EVP_MD, EVP_MD_free> md(EVP_MD_fetch(nullptr, "SHA256", nullptr));
  if (!md) throw std::runtime_error("OpenSSL has no SHA-256");
  return md.get();
}

}  // namespace

struct Sha256::Ctx {
  Ctx() { EVP_DigestInit_ex(md.get(), sha256Algorithm(), nullptr); }
  void update(std::string_view data) { EVP_DigestUpdate(md.get(), data.data(), data.size()); }
  std::string digest() {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_DigestFinal_ex(md.get(), out, &n);
    return {reinterpret_cast<char*>(out), n};
  }
  Handle<EVP_MD_CTX, EVP_MD_CTX_free> md{EVP_MD_CTX_new()};
};
#endif

Sha256::Sha256() : ctx_(std::make_unique<Ctx>()) {}
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::Update(std::string_view data) { ctx_->update(data); }

std::string Sha256::HexDigest() {
  static const char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : ctx_->digest()) {
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

std::string sha256Hex(std::string_view data) {
  Sha256 h;
  h.Update(data);
  return h.HexDigest();
}

}  // namespace orvik
