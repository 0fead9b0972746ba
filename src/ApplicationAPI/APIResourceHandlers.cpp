/*
 * Answers each call at once with the not-implemented error, leaving the data source untouched.
 */
#include "ApplicationAPI/APIResourceHandlers.h"

namespace quorvel {

void APIResourceHandlers::handle(const APIResourceCall&, APIDataSource&,
                                 std::function<void(HTTPResponse)> respond) const {
  respond(HTTPResponse::fromAPIError(APIError::notImplemented()));
}

}  // namespace quorvel
