#include "core/sha256.hpp"

#ifdef __APPLE__
#include <CommonCrypto/CommonDigest.h>
#else
#include <openssl/evp.h>
#endif

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include "core/handle.hpp"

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
  std::optional<std::string> digest() {
    unsigned char out[CC_SHA256_DIGEST_LENGTH];
    CC_SHA256_Final(out, &state);
    return std::string(reinterpret_cast<char*>(out), sizeof out);
  }
  CC_SHA256_CTX state;
};
#else
namespace {

// Fetched once: an implicit lookup on every digest costs more than hashing a small file.
const EVP_MD* sha256Algorithm() {
  static const Handle<EVP_MD, EVP_MD_free> md(EVP_MD_fetch(nullptr, "SHA256", nullptr));
  return md.get();
}

}  // namespace

// An OpenSSL without SHA-256 does not throw here: it shows in the digest.
struct Sha256::Ctx {
  Ctx() {
    const EVP_MD* algorithm = sha256Algorithm();
    ok = md && algorithm && EVP_DigestInit_ex(md.get(), algorithm, nullptr) == 1;
  }
  void update(std::string_view data) {
    if (ok) ok = EVP_DigestUpdate(md.get(), data.data(), data.size()) == 1;
  }
  std::optional<std::string> digest() {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (!std::exchange(ok, false) || EVP_DigestFinal_ex(md.get(), out, &n) != 1) return std::nullopt;
    return std::string(reinterpret_cast<char*>(out), n);
  }
  Handle<EVP_MD_CTX, EVP_MD_CTX_free> md{EVP_MD_CTX_new()};
  bool ok = false;
};
#endif

Sha256::Sha256() : ctx_(std::make_unique<Ctx>()) {}
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::Update(std::string_view data) { ctx_->update(data); }

Result<std::string> Sha256::HexDigest() {
  auto digest = ctx_->digest();
  if (!digest) return std::unexpected(Fail("算不出 sha256：这个 OpenSSL 没有可用的 SHA-256"));
  static const char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * digest->size());
  for (unsigned char c : *digest) {
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

Result<std::string> sha256Hex(std::string_view data) {
  Sha256 h;
  h.Update(data);
  return h.HexDigest();
}

}  // namespace orvik
