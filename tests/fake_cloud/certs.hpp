#pragma once
// Certificates made at test time: a test CA and the certificates it (or nobody) signs.
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <string>
#include <vector>

#include "core/handle.hpp"

namespace orvik::test {

struct CertOptions {
  std::string commonName = "orvik test";
  std::vector<std::string> dnsNames = {"localhost", "cloud.test"};  // cloud.test: reached through a test proxy
  std::vector<std::string> ipAddresses = {"127.0.0.1"};
  long validFromSeconds = -3600;         // relative to now
  long validUntilSeconds = 30L * 86400;  // relative to now
  bool isCA = false;
};

struct KeyAndCert {
  Handle<EVP_PKEY, EVP_PKEY_free> key;
  Handle<X509, X509_free> cert;
  std::string CertPem() const;
};

KeyAndCert MakeCA(const std::string& commonName = "orvik test CA");
// Signed by `issuer`, or self-signed when issuer is null.
KeyAndCert IssueCert(const KeyAndCert* issuer, const CertOptions& options = {});

}  // namespace orvik::test
