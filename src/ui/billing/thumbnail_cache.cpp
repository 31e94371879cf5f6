/*
 * Turns a photo path into a ready pixmap in two steps: path to signature, then signature to cached
 * entry. pixmap_of() uses the remembered signature, pixmap(path) reads it from disk, and both end
 * in the keyed overload, which decodes on a miss. Until forget_signatures() runs, pixmap_of() does
 * not notice a replaced file.
 */
#include "ui/billing/thumbnail_cache.h"

#include "services/item_images.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>

namespace brewnest {

ThumbnailCache::ThumbnailCache(int size, qint64 max_bytes)
    : size_(size)
{
    entries_.setMaxCost(static_cast<qsizetype>(std::max<qint64>(1, max_bytes >> 10)));
}

QString ThumbnailCache::signature(const QString &path)
{
    if (path.isEmpty())
        return QString();
    const QFileInfo info(path);
    if (!info.isFile())
        return QString();
    return path + QLatin1Char('\n') + QString::number(info.lastModified().toMSecsSinceEpoch())
        + QLatin1Char('\n') + QString::number(info.size());
}

std::optional<QPixmap> ThumbnailCache::pixmap(const QString &path)
{
    return pixmap(path, signature(path));
}

std::optional<QPixmap> ThumbnailCache::pixmap_of(const QString &path)
{
    auto known = signatures_.constFind(path);
    if (known == signatures_.constEnd())
        known = signatures_.insert(path, signature(path));
    return pixmap(path, *known);
}

std::optional<QPixmap> ThumbnailCache::pixmap(const QString &path, const QString &key)
{
    if (key.isEmpty())
        return std::nullopt;
    if (const Entry *hit = entries_.object(key))
        return hit->pixmap.isNull() ? std::nullopt : std::optional<QPixmap>(hit->pixmap);

    // An unreadable picture is stored too, as a null pixmap costing 1 KiB, so it is not decoded
    // again on each request.
    auto *entry = new Entry;
    if (auto prepared = product_thumb_pixmap(path.toStdString(), size_))
        entry->pixmap = std::move(*prepared);
    const qint64 bytes = entry->pixmap.isNull()
        ? 1024
        : qint64(entry->pixmap.width()) * entry->pixmap.height() * std::max(1, entry->pixmap.depth() / 8);
    // Copied before insert(), which takes ownership and deletes the entry at once when its cost
    // exceeds the maximum.
    const QPixmap result = entry->pixmap;
    entries_.insert(key, entry, static_cast<qsizetype>(std::max<qint64>(1, bytes >> 10)));
    return result.isNull() ? std::nullopt : std::optional<QPixmap>(result);
}

} // namespace brewnest
