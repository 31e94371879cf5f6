// Photo file names of the menu workbook: the safe stem of an item name and the lookup of an
// import row's photo beside the workbook.

#include "services/menu_file_names.h"
#include "services/menu_import.h"

#include "core/utf8_text.h"

#include <QChar>
#include <QDir>
#include <QFileInfo>
#include <QString>

#include <set>
#include <vector>

namespace brewnest {

namespace {

// Combining marks are not in the list, so a vowel sign written as a mark in an Indic script
// becomes "_" in _safe_stem.
bool is_word_character(char32_t code)
{
    if (code == U'_')
        return true;
    switch (QChar::category(code)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

QString q(const std::string &text)
{
    return QString::fromStdString(text);
}

} // namespace

std::string file_suffix(std::string_view file_name)
{
    // A dot at the start or at the very end makes no suffix, so "photo." has none and file_stem
    // returns it whole.
    const auto dot = file_name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == file_name.size())
        return {};
    return std::string(file_name.substr(dot));
}

std::string file_stem(std::string_view file_name)
{
    return std::string(file_name.substr(0, file_name.size() - file_suffix(file_name).size()));
}

// "images\1.jpg" gives "1.jpg", "photos/" gives "photos", and a path of separators alone gives an
// empty string.
std::string last_path_component(std::string_view path)
{
    const auto end = path.find_last_not_of("/\\");
    if (end == std::string_view::npos)
        return {};
    const std::string_view kept = path.substr(0, end + 1);
    const auto slash = kept.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? kept : kept.substr(slash + 1));
}

// "Tea (Large)" first becomes "Tea_Large_", then loses the last "_". An underscore typed in the
// name is a word character and ends a run, so "a _b" gives "a__b".
std::string _safe_stem(const std::string &name)
{
    const QString trimmed = q(trim(name));
    QString stem;
    bool in_run = false;
    // Walks whole code points, because a character outside the basic plane takes two QChars and
    // could not be classified by halves.
    for (const char32_t code : trimmed.toUcs4()) {
        if (is_word_character(code) || code == U'-') {
            stem += QString::fromUcs4(&code, 1);
            in_run = false;
        } else if (!in_run) {
            stem += QLatin1Char('_');
            in_run = true;
        }
    }
    qsizetype begin = 0;
    qsizetype end = stem.size();
    while (begin < end && stem[begin] == QLatin1Char('_'))
        ++begin;
    while (end > begin && stem[end - 1] == QLatin1Char('_'))
        --end;
    const QString result = stem.mid(begin, end - begin);
    return result.isEmpty() ? std::string("item") : result.toStdString();
}

// Builds a list of candidate paths in order of preference and returns the first that is a file.
// Paths from the Photo cell come before those built from the item name. A cell naming a missing
// file can therefore still yield the photo named after the item.
std::optional<std::string> resolve_item_image(
    const std::string &excel_path, const std::string &item_name, const std::optional<std::string> &raw)
{
    const QFileInfo excel(q(excel_path));
    const QString absolute_dir = excel.absolutePath();
    // The canonical path is empty when the folder does not exist; the absolute one is used then.
    const QString canonical_dir = QFileInfo(absolute_dir).canonicalFilePath();
    const QDir dir(canonical_dir.isEmpty() ? absolute_dir : canonical_dir);
    const std::string stem = file_stem(excel.fileName().toStdString());
    // For "menu.xlsx" these are its own folder, "images", "Images" and "menu_images". Both
    // spellings matter on file systems that tell case apart.
    const std::vector<QDir> folders = { dir, QDir(dir.filePath(QStringLiteral("images"))),
        QDir(dir.filePath(QStringLiteral("Images"))), QDir(dir.filePath(q(stem + "_images"))) };

    std::string text = raw ? trim(*raw) : std::string();
    // Windows puts quotes around a path copied from Explorer, so they are stripped from both ends.
    const auto first = text.find_first_not_of('"');
    text = first == std::string::npos ? std::string()
                                      : text.substr(first, text.find_last_not_of('"') - first + 1);

    std::vector<QString> candidates;
    if (!text.empty()) {
        // Taken as typed, so a relative path is tried against the process's current folder first,
        // then against the workbook's.
        if (QFileInfo(q(text)).isFile())
            return text;
        const std::string name = last_path_component(text);
        candidates.push_back(dir.filePath(q(text)));
        // Only the file name is kept here, so a full path from another PC still finds a copy
        // beside the workbook.
        for (const QDir &folder : folders)
            candidates.push_back(folder.filePath(q(name)));
        // A cell holding just "1" is tried as "1.jpg", "1.jpeg" and so on, finishing one folder
        // before the next.
        if (file_suffix(name).empty()) {
            for (const QDir &folder : folders) {
                for (const auto &ext : IMAGE_EXTS)
                    candidates.push_back(folder.filePath(q(name + ext)));
            }
        }
    }

    std::vector<std::string> names;
    for (const std::string &candidate : { trim(item_name), _safe_stem(item_name) }) {
        if (!candidate.empty() && (names.empty() || names.front() != candidate))
            names.push_back(candidate);
    }
    for (const QDir &folder : folders) {
        for (const auto &name : names) {
            for (const auto &ext : IMAGE_EXTS)
                candidates.push_back(folder.filePath(q(name + ext)));
        }
    }

    // Lists can overlap, for example when the cell repeats the item name; a path seen before is
    // not checked on disk again.
    std::set<QString> seen;
    for (const QString &candidate : candidates) {
        if (seen.insert(candidate).second && QFileInfo(candidate).isFile())
            return candidate.toStdString();
    }
    return std::nullopt;
}

} // namespace brewnest
