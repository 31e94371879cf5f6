#pragma once
// Failure of a request to the cloud sales service; the message is shown to the user as it stands.

#include <stdexcept>
#include <string>
#include <utility>

namespace brewnest {

class ApiError : public std::runtime_error {
public:
    // `status` is the HTTP status of the answer, 0 when no answer arrived or none applies.
    // `detail` is the service's own words for a refusal, empty when the answer had none.
    explicit ApiError(const std::string &message, long status = 0, std::string detail = {})
        : std::runtime_error(message)
        , status_(status)
        , detail_(std::move(detail))
    {
    }
    long status() const { return status_; }
    // The service refused the session token (401, 403): only a new sign-in goes on.
    bool refuses_token() const { return status_ == 401 || status_ == 403; }
    const std::string &detail() const { return detail_; }

private:
    long status_;
    std::string detail_;
};

// What a user reads of a failure: the service's own `detail` when it gave one, else the message
// as it stands. The full message stays in the exception for logs and tests.
inline std::string shown_message(const std::exception &error)
{
    const auto *refusal = dynamic_cast<const ApiError *>(&error);
    return refusal && !refusal->detail().empty() ? refusal->detail() : std::string(error.what());
}

} // namespace brewnest
