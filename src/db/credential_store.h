#pragma once
// Where the session token is kept at rest: a protected per-user store of secrets by entry name.
// LocalDB's token operations are its only users.

#include <string>

namespace brewnest {

class CredentialStore {
public:
    enum class Read { Found, Missing, Unreachable };

    virtual ~CredentialStore() = default;
    virtual Read read(const std::string &entry, std::string &secret) = 0;
    // False when the store cannot be reached or refuses the secret.
    virtual bool write(const std::string &entry, const std::string &secret) = 0;
    // A missing entry, or a store that cannot be reached, is no error.
    virtual void remove(const std::string &entry) = 0;
};

// The desktop's store through QtKeychain: the Windows Credential Manager, the Secret Service
// elsewhere. Needs a running Qt application; one for the whole process.
CredentialStore &keychain_credential_store();

} // namespace brewnest
