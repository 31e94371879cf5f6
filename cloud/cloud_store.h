#pragma once
// The service's own SQLite database and photo folder under one data directory. One connection
// serves every request thread, so each use of it holds the store's lock.

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <type_traits>

namespace brewnest::cloud {

class CloudStore {
public:
    explicit CloudStore(const std::filesystem::path &data_dir);

    // Reads under the lock.
    template <class F> auto read(F &&use)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return use(db_);
    }

    // Writes under the lock in one IMMEDIATE transaction, committed when `use` returns and
    // rolled back when it throws.
    template <class F> auto write(F &&use)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        SQLite::Transaction tx(db_, SQLite::TransactionBehavior::IMMEDIATE);
        if constexpr (std::is_void_v<decltype(use(db_))>) {
            use(db_);
            tx.commit();
        } else {
            auto result = use(db_);
            tx.commit();
            return result;
        }
    }

    const std::filesystem::path &photo_dir() const { return photo_dir_; }

private:
    void create_schema();

    std::filesystem::path photo_dir_;
    SQLite::Database db_;
    std::mutex mutex_;
};

} // namespace brewnest::cloud
