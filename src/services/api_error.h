#pragma once
// Failure of a request to the cloud sales service; the message is shown to the user as it stands.

#include <stdexcept>
#include <string>

namespace brewnest {

class ApiError : public std::runtime_error {
public:
    // `status` is the HTTP status of the answer, 0 when no answer arrived or none applies.
    explicit ApiError(const std::string &message, long status = 0)
        : std::runtime_error(message)
        , status_(status)
    {
    }
    long status() const { return status_; }

private:
    long status_;
};

} // namespace brewnest
