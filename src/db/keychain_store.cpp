// The credential store of the desktop, reached through QtKeychain.

#include "db/credential_store.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>

namespace brewnest {
namespace {

const QString KEYCHAIN_SERVICE = QStringLiteral("TilloWavePOS");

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

class KeychainStore final : public CredentialStore {
public:
    Read read(const std::string &entry, std::string &secret) override
    {
        QKeychain::ReadPasswordJob job(KEYCHAIN_SERVICE);
        job.setKey(QString::fromStdString(entry));
        run_to_end(job);
        if (job.error() == QKeychain::NoError) {
            secret = job.textData().toStdString();
            return Read::Found;
        }
        return job.error() == QKeychain::EntryNotFound ? Read::Missing : Read::Unreachable;
    }

    bool write(const std::string &entry, const std::string &secret) override
    {
        QKeychain::WritePasswordJob job(KEYCHAIN_SERVICE);
        job.setKey(QString::fromStdString(entry));
        job.setTextData(QString::fromStdString(secret));
        run_to_end(job);
        return job.error() == QKeychain::NoError;
    }

    void remove(const std::string &entry) override
    {
        QKeychain::DeletePasswordJob job(KEYCHAIN_SERVICE);
        job.setKey(QString::fromStdString(entry));
        run_to_end(job);
    }
};

} // namespace

CredentialStore &keychain_credential_store()
{
    static KeychainStore store;
    return store;
}

} // namespace brewnest
