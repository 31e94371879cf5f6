#pragma once
// Refusals whose message the screens show to the user exactly as it stands.

#include <stdexcept>
#include <string>

namespace brewnest {

class UserError : public std::runtime_error {
public:
    explicit UserError(const std::string &message) : std::runtime_error(message) {}
};

} // namespace brewnest
