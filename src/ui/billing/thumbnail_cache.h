#pragma once
// Product thumbnails kept between grid rebuilds, so typing in the search field does not decode
// and scale every photo again. An entry is keyed by the file's path, modification time and
// size: a replaced photo is prepared afresh, an unchanged one gives the same pixels. The grid
// asks by path alone and the cache remembers each file's signature until told that photos may
// have changed, so a keystroke touches no file.

#include <QCache>
#include <QHash>
#include <QPixmap>
#include <QString>

#include <optional>

namespace brewnest {

class ThumbnailCache {
public:
    // `max_bytes` bounds the pixel memory held; the least recently used entries go first.
    explicit ThumbnailCache(int size, qint64 max_bytes = 64LL << 20);

    // The prepared square thumbnail; none when the file is missing or no readable picture.
    std::optional<QPixmap> pixmap(const QString &path);
    // The same for a file whose signature the caller already took.
    std::optional<QPixmap> pixmap(const QString &path, const QString &signature);
    // The same, by the signature taken when `path` was first asked for since the last
    // forget_signatures().
    std::optional<QPixmap> pixmap_of(const QString &path);
    // Photos may have been replaced: take every file's signature afresh when next asked.
    void forget_signatures() { signatures_.clear(); }
    // Path, modification time and size of the file; empty when it does not exist.
    static QString signature(const QString &path);

    int size() const { return size_; }

private:
    struct Entry {
        QPixmap pixmap; // null: the file is no readable picture
    };

    int size_;
    QCache<QString, Entry> entries_; // cost in KiB
    QHash<QString, QString> signatures_; // path → signature
};

} // namespace brewnest
