#pragma once
// SHA-256 (CommonCrypto on macOS, OpenSSL elsewhere), fed piece by piece or all at once.
#include <memory>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace orvik {

class Sha256 {
 public:
  Sha256();  // never throws: an OpenSSL without SHA-256 shows in HexDigest()
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;

  void Update(std::string_view data);
  Result<std::string> HexDigest();  // 64 lower-case hex digits; call once

 private:
  struct Ctx;
  std::unique_ptr<Ctx> ctx_;
};

Result<std::string> sha256Hex(std::string_view data);

}  // namespace orvik
