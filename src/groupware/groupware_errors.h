// The exceptions of the collaboration-server connection.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/errors.h"

namespace kuvo {

// A server answer with status 400 or more: the message is the server's
// reason phrase, ErrorCode the status. Any other status outside 2xx that a
// request does not expect (a redirect) comes as this class too, with a
// message that names the status.
class EHTTPStatusCode : public Exception {
 public:
  EHTTPStatusCode(int32_t aErrorCode, std::string aReasonPhrase)
      : Exception(std::move(aReasonPhrase)), error_code_(aErrorCode) {}
  int32_t ErrorCode() const noexcept { return error_code_; }

 private:
  int32_t error_code_;
};

// A request that got no answer: refused or broken connection, time-out, a
// stalled exchange, a failed TLS negotiation or certificate check, an
// address that is no http or https address, an answer longer than the
// request takes. The message says which.
KUVO_DECLARE_EXCEPTION(EHTTPTransportError, Exception);
// Credentials that would travel unencrypted (plain http to another
// computer); nothing is sent.
KUVO_DECLARE_EXCEPTION(EInsecureCredentials, EHTTPTransportError);

// The server's version is below the minimum or cannot be read.
KUVO_DECLARE_EXCEPTION(EServerVersion, Exception);
KUVO_DECLARE_EXCEPTION(EServerVersionDoesNotMatch, EServerVersion);
KUVO_DECLARE_EXCEPTION(EServerVersionNotRetrievable, EServerVersion);

// A stream argument that must be given ("aContainer = nil").
KUVO_DECLARE_EXCEPTION(EArgumentNilException, EArgumentException);

}  // namespace kuvo
