/*
 * Opens a zip held in memory and unpacks single parts from it with libzip, turning zip errors into
 * XlsxReadError. The two free functions work on names alone: one finds the relationships part that
 * belongs to a part, the other turns a target listed there into a name that read_part can look up.
 */
#include "services/xlsx_package.h"

#include "services/xlsx_reader.h"

#include <zip.h>

#include <vector>

namespace brewnest {

namespace {

std::string zip_reason(zip_error_t *error)
{
    return zip_error_strerror(error);
}

std::string megabytes(std::size_t bytes)
{
    // Whole megabytes, rounded down: 64u << 20 gives "64 MB".
    return std::to_string(bytes >> 20) + " MB";
}

} // namespace

XlsxPackage::XlsxPackage(const QByteArray &bytes)
    : bytes_(bytes)
{
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer. It reads straight from bytes_, so that member has
    // to live as long as the archive.
    zip_source_t *source
        = zip_source_buffer_create(bytes_.constData(), static_cast<zip_uint64_t>(bytes_.size()), 0, &error);
    if (source)
        archive_ = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!archive_) {
        const std::string reason = zip_reason(&error);
        // A successful open hands the source over to the archive; after a failed one it still
        // belongs to this constructor.
        if (source)
            zip_source_free(source);
        zip_error_fini(&error);
        throw XlsxReadError("the file is not an Excel workbook (.xlsx): " + reason);
    }
    zip_error_fini(&error);
}

XlsxPackage::~XlsxPackage()
{
    // Closes the archive without writing anything back, and before bytes_ is destroyed.
    if (archive_)
        zip_discard(archive_);
}

std::optional<QByteArray> XlsxPackage::read_part(const std::string &name) const
{
    const zip_int64_t index = zip_name_locate(archive_, name.c_str(), ZIP_FL_NOCASE);
    if (index < 0)
        return std::nullopt;
    const auto entry = static_cast<zip_uint64_t>(index);

    zip_stat_t stat;
    zip_stat_init(&stat);
    // An entry that declares too large a size is refused before anything is unpacked; an entry
    // without a declared size goes on to the check in the read loop.
    if (zip_stat_index(archive_, entry, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE)
        && stat.size > XLSX_MAX_PART_BYTES)
        throw XlsxReadError(
            "part " + name + " is larger than " + megabytes(XLSX_MAX_PART_BYTES) + " when unpacked");

    zip_file_t *file = zip_fopen_index(archive_, entry, 0);
    if (!file)
        throw XlsxReadError("part " + name + " cannot be opened: " + zip_reason(zip_get_error(archive_)));

    // The declared size is not trusted: the limit holds for what actually inflates.
    QByteArray content;
    std::vector<char> chunk(1 << 16);
    for (;;) {
        const zip_int64_t got = zip_fread(file, chunk.data(), chunk.size());
        if (got < 0) {
            // The reason is copied first because the error object belongs to the file closed on
            // the next line.
            const std::string reason = zip_reason(zip_file_get_error(file));
            zip_fclose(file);
            throw XlsxReadError("part " + name + " is damaged: " + reason);
        }
        if (got == 0)
            break;
        // Tested before appending, so content stays within the limit; a part of exactly
        // XLSX_MAX_PART_BYTES still passes.
        if (static_cast<std::size_t>(content.size()) + static_cast<std::size_t>(got) > XLSX_MAX_PART_BYTES) {
            zip_fclose(file);
            throw XlsxReadError(
                "part " + name + " is larger than " + megabytes(XLSX_MAX_PART_BYTES) + " when unpacked");
        }
        content.append(chunk.data(), static_cast<qsizetype>(got));
    }
    zip_fclose(file);
    return content;
}

std::string resolve_part_target(std::string_view source, std::string_view target)
{
    std::string joined;
    if (!target.empty() && target.front() == '/') {
        joined = std::string(target.substr(1));
    } else {
        const auto slash = source.rfind('/');
        joined = (slash == std::string_view::npos ? std::string() : std::string(source.substr(0, slash + 1)))
            + std::string(target);
    }
    std::vector<std::string> segments;
    std::size_t start = 0;
    // Splits at either kind of slash and resolves dots as it goes: source "xl/workbook.xml" with
    // target "../docProps/app.xml" joins to "xl/../docProps/app.xml", where ".." removes "xl" and
    // leaves "docProps/app.xml". Empty segments from doubled or trailing slashes vanish.
    while (start <= joined.size()) {
        auto end = joined.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = joined.size();
        const std::string segment = joined.substr(start, end - start);
        if (segment == "..") {
            // A ".." at the package root has nothing to remove and is ignored.
            if (!segments.empty())
                segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        start = end + 1;
    }
    std::string name;
    for (const auto &segment : segments)
        name += (name.empty() ? "" : "/") + segment;
    return name;
}

std::string relationships_part(std::string_view source)
{
    // An empty source stands for the package itself and gives "_rels/.rels".
    const auto slash = source.rfind('/');
    const std::string_view folder
        = slash == std::string_view::npos ? std::string_view() : source.substr(0, slash + 1);
    const std::string_view file = slash == std::string_view::npos ? source : source.substr(slash + 1);
    return std::string(folder) + "_rels/" + std::string(file) + ".rels";
}

} // namespace brewnest
