#include "sha256.hpp"

#include <openssl/evp.h>

#include "handle.hpp"

namespace orvik {
namespace {

// Fetched once: an implicit lookup on every digest costs more than hashing a small file.
const EVP_MD* sha256Algorithm() {
  static const Handle<EVP_MD, EVP_MD_free> md(EVP_MD_fetch(nullptr, "SHA256", nullptr));
  return md.get();
}

}  // namespace

struct Sha256::Ctx {
  Handle<EVP_MD_CTX, EVP_MD_CTX_free> md{EVP_MD_CTX_new()};
  bool ok = false;
};

Sha256::Sha256() : ctx_(std::make_unique<Ctx>()) {
  const EVP_MD* algorithm = sha256Algorithm();
  ctx_->ok = ctx_->md && algorithm && EVP_DigestInit_ex(ctx_->md.get(), algorithm, nullptr) == 1;
}
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::Update(std::string_view data) {
  if (ctx_->ok) ctx_->ok = EVP_DigestUpdate(ctx_->md.get(), data.data(), data.size()) == 1;
}

Result<std::string> Sha256::HexDigest() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (!ctx_->ok || EVP_DigestFinal_ex(ctx_->md.get(), digest, &n) != 1)
    return std::unexpected(Fail("算不出 sha256：这个 OpenSSL 没有可用的 SHA-256"));
  ctx_->ok = false;  // once only
  static const char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * n);
  for (unsigned i = 0; i < n; ++i) {
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 15];
  }
  return out;
}

Result<std::string> sha256Hex(std::string_view data) {
  Sha256 h;
  h.Update(data);
  return h.HexDigest();
}

}  // namespace orvik
