// The session token at rest: one entry per database file in the desktop's protected credential
// store (Windows Credential Manager, Secret Service elsewhere), reached through QtKeychain.

#include "db/local_db.h"

#include <qt6keychain/keychain.h>

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>

#include <map>
#include <mutex>

namespace brewnest {

namespace {

const QString KEYCHAIN_SERVICE = QStringLiteral("TilloWavePOS");

// Each database file has its own entry, so two shops on one account keep two sessions.
QString session_token_entry(const std::string &db_path)
{
    const QFileInfo file(QString::fromStdString(db_path));
    const QString canonical = file.canonicalFilePath();
    return QStringLiteral("session-token:")
        + (canonical.isEmpty() ? QDir::cleanPath(file.absoluteFilePath()) : canonical);
}

// QtKeychain jobs finish through the event loop; the store's callers want an answer now.
void run_to_end(QKeychain::Job &job)
{
    job.setAutoDelete(false);
    // A secret must never land in a plain settings file when the store is missing.
    job.setInsecureFallback(false);
    bool finished = false;
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    job.start();
    if (!finished)
        loop.exec();
}

enum class EntryRead { Found, Missing, Unreachable };

EntryRead read_entry(const QString &entry, std::string &token)
{
    QKeychain::ReadPasswordJob job(KEYCHAIN_SERVICE);
    job.setKey(entry);
    run_to_end(job);
    if (job.error() == QKeychain::NoError) {
        token = job.textData().toStdString();
        return EntryRead::Found;
    }
    return job.error() == QKeychain::EntryNotFound ? EntryRead::Missing : EntryRead::Unreachable;
}

bool write_entry(const QString &entry, const std::string &token)
{
    QKeychain::WritePasswordJob job(KEYCHAIN_SERVICE);
    job.setKey(entry);
    job.setTextData(QString::fromStdString(token));
    run_to_end(job);
    return job.error() == QKeychain::NoError;
}

void delete_entry(const QString &entry)
{
    // A missing entry is no error, and an unreachable store holds nothing this process
    // could remove; forgetting the in-memory copy is what is left to do.
    QKeychain::DeletePasswordJob job(KEYCHAIN_SERVICE);
    job.setKey(entry);
    run_to_end(job);
}

// Tokens the credential store refused, kept for the running process only.
class ProcessTokens {
public:
    std::optional<std::string> find(const QString &entry)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = tokens_.find(entry);
        if (it == tokens_.end())
            return std::nullopt;
        return it->second;
    }
    void keep(const QString &entry, const std::string &token)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tokens_[entry] = token;
    }
    void forget(const QString &entry)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tokens_.erase(entry);
    }

private:
    std::mutex mutex_;
    std::map<QString, std::string> tokens_;
};

ProcessTokens &process_tokens()
{
    static ProcessTokens tokens;
    return tokens;
}

} // namespace

std::optional<std::string> LocalDB::load_session_token()
{
    const QString entry = session_token_entry(path_);
    if (auto kept = process_tokens().find(entry))
        return kept;

    std::string token;
    if (read_entry(entry, token) == EntryRead::Found && !token.empty())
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
    const QString entry = session_token_entry(path_);
    if (write_entry(entry, token))
        process_tokens().forget(entry);
    else
        process_tokens().keep(entry, token);
}

void LocalDB::clear_session_token()
{
    const QString entry = session_token_entry(path_);
    process_tokens().forget(entry);
    delete_entry(entry);
    set_setting(SETTING_LEGACY_TOKEN, std::string());
}

} // namespace brewnest
