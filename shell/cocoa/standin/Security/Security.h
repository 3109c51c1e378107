// Stand-in for <Security/Security.h> (see Foundation/Foundation.h for what these files promise):
// the certificates an administrator or the member marked as trusted in the Keychain, as DER bytes.
#pragma once
#include <CoreFoundation/CoreFoundation.h>

CF_ASSUME_NONNULL_BEGIN

// SecBase.h, macOS 10.0
typedef struct __SecCertificate* SecCertificateRef;
enum : OSStatus {
    errSecSuccess = 0,
    errSecNoTrustSettings = -25263,
};

// SecCertificate.h, macOS 10.0 (SecCertificateCopyData, macOS 10.6)
CF_EXPORT CFDataRef SecCertificateCopyData(SecCertificateRef certificate) CF_RETURNS_RETAINED
    API_AVAILABLE(macos(10.6));

// SecTrustSettings.h, macOS 10.0: the roots with trust settings in one domain (the member's, the
// administrator's, or the system's).
typedef CF_ENUM(uint32_t, SecTrustSettingsDomain){
    kSecTrustSettingsDomainUser = 0,
    kSecTrustSettingsDomainAdmin = 1,
    kSecTrustSettingsDomainSystem = 2,
};
CF_EXPORT OSStatus SecTrustSettingsCopyCertificates(SecTrustSettingsDomain domain,
                                                    CFArrayRef _Nullable* _Nullable CF_RETURNS_RETAINED certArray);

CF_ASSUME_NONNULL_END
