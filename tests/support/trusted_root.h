#pragma once
// Win32 tests: a CA certificate (DER) in the machine's root store of the Wine
// prefix for the object's life, where WinINet looks for the roots it trusts.
#include <windows.h>
// After windows.h:
#include <wincrypt.h>

#include <string>

#include "support/scratch.h"

namespace tarvo_test {

class TrustedRoot {
 public:
  explicit TrustedRoot(const std::string& derFile) : der_(ReadFile(derFile).value_or("")) {
    // The store writes the registry when it is closed: only then do other
    // stores (WinINet's chain engine) see the certificate.
    HCERTSTORE store = Open();
    if (!store) return;
    added_ = !der_.empty() && CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, Bytes(), Size(),
                                                               CERT_STORE_ADD_REPLACE_EXISTING, nullptr) != FALSE;
    CertCloseStore(store, 0);
  }
  ~TrustedRoot() {
    // Taken out again, so that the prefix trusts only what Wine gave it.
    HCERTSTORE store = Open();
    if (!store) return;
    PCCERT_CONTEXT mine = CertCreateCertificateContext(X509_ASN_ENCODING, Bytes(), Size());
    PCCERT_CONTEXT found =
        mine ? CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, mine, nullptr) : nullptr;
    if (found) CertDeleteCertificateFromStore(found);  // frees found
    if (mine) CertFreeCertificateContext(mine);
    CertCloseStore(store, 0);
  }
  TrustedRoot(const TrustedRoot&) = delete;
  TrustedRoot& operator=(const TrustedRoot&) = delete;
  bool Added() const { return added_; }

 private:
  static HCERTSTORE Open() {
    return CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, "ROOT");
  }
  const BYTE* Bytes() const { return reinterpret_cast<const BYTE*>(der_.data()); }
  DWORD Size() const { return static_cast<DWORD>(der_.size()); }
  std::string der_;
  bool added_ = false;
};

}  // namespace tarvo_test
