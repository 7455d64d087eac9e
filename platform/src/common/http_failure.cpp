/*
 * Turns a request's failure code into a fixed English phrase and tells the TLS failures from the
 * rest. Both work on the code alone and keep no state, so any thread may call them.
 */
#include "platform/http.h"

namespace platform {

// The texts are string literals: they stay valid for the whole run and must not be freed.
const char* HttpFailureText(HttpFailure failure) {
  switch (failure) {
    case HttpFailure::kNone: return "no failure";
    case HttpFailure::kCannotResolve: return "the host name has no address";
    case HttpFailure::kCannotConnect: return "the server did not accept the connection";
    case HttpFailure::kTimedOut: return "timed out";
    case HttpFailure::kTlsUntrusted: return "TLS: the certificate's issuer is not trusted";
    case HttpFailure::kTlsSelfSigned: return "TLS: a self-signed certificate that is not trusted";
    case HttpFailure::kTlsWrongName: return "TLS: the certificate is for another host name";
    case HttpFailure::kTlsExpired: return "TLS: the certificate has expired or is not valid yet";
    case HttpFailure::kTls: return "TLS: the secure connection failed";
    case HttpFailure::kBroken: return "the connection broke off or the answer was garbled";
    case HttpFailure::kAborted: return "stopped";
    case HttpFailure::kOther: return "the request failed";
  }
  // Reached only by a value outside the cases above, such as a cast integer.
  return "the request failed";
}

// A new TLS failure code must be added here as well as to the switch above.
bool IsTlsFailure(HttpFailure failure) {
  return failure == HttpFailure::kTlsUntrusted || failure == HttpFailure::kTlsSelfSigned ||
         failure == HttpFailure::kTlsWrongName || failure == HttpFailure::kTlsExpired || failure == HttpFailure::kTls;
}

}  // namespace platform
