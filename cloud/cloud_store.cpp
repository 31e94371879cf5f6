/*
 * Runs the two paths to the database. A write travels as a Job from submit through queue_ to the
 * committer thread, which runs it on writer_ and wakes the waiting caller with a result or an
 * error. A read borrows a connection through Reader and gives it back on destruction. queue_mutex_
 * guards the queue, stopping_ and each job's done flag; readers_mutex_ guards the free list.
 */
#include "cloud_store.h"

#include <algorithm>

namespace brewnest::cloud {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t MAX_BATCH = 512;
constexpr int READ_CONNECTIONS = 8;

} // namespace

CloudStore::CloudStore(std::unique_ptr<Storage> storage, const std::filesystem::path &photo_dir)
    : storage_(std::move(storage))
    , photo_dir_(photo_dir)
    , writer_(storage_->open_writer())
{
    fs::create_directories(photo_dir_);
    fs::permissions(photo_dir_, fs::perms::owner_all, fs::perm_options::replace);
    // The schema is brought up to date before any reader opens and before the committer starts
    // using writer_.
    migrate(*storage_, *writer_);
    for (int i = 0; i < READ_CONNECTIONS; ++i) {
        readers_.push_back(storage_->open_reader());
        free_readers_.push_back(readers_.back().get());
    }
    committer_ = std::thread([this] { commit_batches(); });
}

// Writes still queued are committed first, because the committer leaves its loop only when the
// queue is empty; join waits for that.
CloudStore::~CloudStore()
{
    {
        std::lock_guard<std::mutex> guard(queue_mutex_);
        stopping_ = true;
    }
    queued_.notify_one();
    committer_.join();
}

CloudStore::Reader::Reader(CloudStore &store)
    : store_(store)
{
    std::unique_lock<std::mutex> lock(store_.readers_mutex_);
    // When all 8 connections are lent out, the caller blocks here until another Reader is
    // destroyed.
    store_.reader_free_.wait(lock, [this] { return !store_.free_readers_.empty(); });
    db_ = store_.free_readers_.back();
    store_.free_readers_.pop_back();
}

CloudStore::Reader::~Reader()
{
    {
        std::lock_guard<std::mutex> guard(store_.readers_mutex_);
        store_.free_readers_.push_back(db_);
    }
    store_.reader_free_.notify_one();
}

void CloudStore::submit(std::function<void(Database &)> run)
{
    // The job lives on this stack frame and the queue holds only its address, so submit must not
    // return before done is set.
    Job job { std::move(run), nullptr, false };
    std::unique_lock<std::mutex> lock(queue_mutex_);
    queue_.push_back(&job);
    queued_.notify_one();
    committed_.wait(lock, [&job] { return job.done; });
    if (job.error)
        std::rethrow_exception(job.error);
}

void CloudStore::commit_batches()
{
    std::unique_lock<std::mutex> lock(queue_mutex_);
    while (true) {
        queued_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty())
            return;
        // Everything that queued up while the last commit was on its way to disk goes together.
        const std::size_t count = std::min(queue_.size(), MAX_BATCH);
        std::vector<Job *> batch(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(count));
        queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(count));
        // Released during the commit so that new writes can queue up for the next batch.
        lock.unlock();
        commit(batch);

        lock.lock();
        for (Job *job : batch)
            job->done = true;
        committed_.notify_all();
    }
}

void CloudStore::commit(const std::vector<Job *> &batch)
{
    try {
        writer_->exec(storage_->begin_write());
        for (Job *job : batch) {
            writer_->exec("SAVEPOINT job");
            try {
                job->run(*writer_);
            } catch (...) {
                job->error = std::current_exception();
                writer_->exec("ROLLBACK TO job");
            }
            // ROLLBACK TO undoes the job's changes but leaves the savepoint open, so it is
            // released after a failure as well.
            writer_->exec("RELEASE job");
        }
        writer_->exec("COMMIT");
    } catch (...) {
        // Nothing of the batch is kept, so every write of it fails.
        const std::exception_ptr error = std::current_exception();
        // A job that failed by itself keeps its own error.
        for (Job *job : batch)
            if (!job->error)
                job->error = error;
        // The rollback can fail too, for instance when no transaction was begun; an exception
        // escaping here would end the process.
        try {
            writer_->exec("ROLLBACK");
        } catch (...) {
        }
    }
}

} // namespace brewnest::cloud
