// The session token at rest: one entry per database file in the protected credential store.

#include "db/credential_store.h"
#include "db/local_db.h"

#include <QDir>
#include <QFileInfo>

#include <map>
#include <mutex>

namespace brewnest {

namespace {

// Each database file has its own entry, so two shops on one account keep two sessions.
std::string session_token_entry(const std::string &db_path)
{
    const QFileInfo file(QString::fromStdString(db_path));
    const QString canonical = file.canonicalFilePath();
    return (QStringLiteral("session-token:")
        + (canonical.isEmpty() ? QDir::cleanPath(file.absoluteFilePath()) : canonical))
        .toStdString();
}

// Tokens the credential store refused, kept for the running process only.
class ProcessTokens {
public:
    std::optional<std::string> find(const std::string &entry)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = tokens_.find(entry);
        if (it == tokens_.end())
            return std::nullopt;
        return it->second;
    }
    void keep(const std::string &entry, const std::string &token)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tokens_[entry] = token;
    }
    void forget(const std::string &entry)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tokens_.erase(entry);
    }

private:
    std::mutex mutex_;
    std::map<std::string, std::string> tokens_;
};

ProcessTokens &process_tokens()
{
    static ProcessTokens tokens;
    return tokens;
}

} // namespace

std::optional<std::string> LocalDB::load_session_token()
{
    const std::string entry = session_token_entry(path_);
    if (auto kept = process_tokens().find(entry))
        return kept;

    std::string token;
    if (credentials_->read(entry, token) == CredentialStore::Read::Found && !token.empty())
        return token;

    const std::string legacy = get_setting(SETTING_LEGACY_TOKEN, std::string());
    if (legacy.empty())
        return std::nullopt;
    save_session_token(legacy);
    set_setting(SETTING_LEGACY_TOKEN, std::string());
    return legacy;
}

void LocalDB::save_session_token(const std::string &token)
{
    const std::string entry = session_token_entry(path_);
    if (credentials_->write(entry, token))
        process_tokens().forget(entry);
    else
        process_tokens().keep(entry, token);
}

void LocalDB::clear_session_token()
{
    const std::string entry = session_token_entry(path_);
    process_tokens().forget(entry);
    // An unreachable store holds nothing this process could remove.
    credentials_->remove(entry);
    set_setting(SETTING_LEGACY_TOKEN, std::string());
}

} // namespace brewnest
