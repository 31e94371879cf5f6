#pragma once
// The service's database (SQLite or PostgreSQL, behind the Storage interface) and its photo
// folder.
//
// Writes are group-committed: one thread owns the writing connection and runs every write
// waiting at that moment in one durable transaction, each write inside its own savepoint, so
// a refused write is undone alone. A writer returns only once its transaction is on disk.
// Reads run on a small pool of read connections, each read in one snapshot.

#include "database.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace brewnest::cloud {

class CloudStore {
public:
    CloudStore(std::unique_ptr<Storage> storage, const std::filesystem::path &photo_dir);
    ~CloudStore();
    CloudStore(const CloudStore &) = delete;
    CloudStore &operator=(const CloudStore &) = delete;

    // Runs `use` on a read connection in one read transaction.
    template <class F> auto read(F &&use)
    {
        Reader reader(*this);
        Database &db = reader.db();
        db.exec(storage_->begin_read());
        try {
            if constexpr (std::is_void_v<decltype(use(db))>) {
                use(db);
                db.exec("COMMIT");
            } else {
                auto result = use(db);
                db.exec("COMMIT");
                return result;
            }
        } catch (...) {
            db.exec("ROLLBACK");
            throw;
        }
    }

    // Runs `use` in the next group commit; returns its result once that commit is durable.
    // Throws what `use` throws (its changes undone) or what the commit meets.
    template <class F> auto write(F &&use)
    {
        using Result = decltype(use(std::declval<Database &>()));
        if constexpr (std::is_void_v<Result>) {
            submit([&](Database &db) { use(db); });
        } else {
            std::optional<Result> result;
            submit([&](Database &db) { result.emplace(use(db)); });
            return std::move(*result);
        }
    }

    const std::filesystem::path &photo_dir() const { return photo_dir_; }

private:
    struct Job {
        std::function<void(Database &)> run;
        std::exception_ptr error;
        bool done = false;
    };

    // A read connection borrowed from the pool for one read.
    class Reader {
    public:
        explicit Reader(CloudStore &store);
        ~Reader();
        Database &db() { return *db_; }

    private:
        CloudStore &store_;
        Database *db_;
    };

    void submit(std::function<void(Database &)> run);
    void commit_batches();
    void commit(const std::vector<Job *> &batch);

    std::unique_ptr<Storage> storage_;
    std::filesystem::path photo_dir_;
    std::unique_ptr<Database> writer_;

    std::mutex queue_mutex_;
    std::condition_variable queued_, committed_;
    std::deque<Job *> queue_;
    bool stopping_ = false;
    std::thread committer_;

    std::mutex readers_mutex_;
    std::condition_variable reader_free_;
    std::vector<std::unique_ptr<Database>> readers_;
    std::vector<Database *> free_readers_;
};

} // namespace brewnest::cloud
