/*
 * Turns text keys into interface texts read from one JSON file per language. A lookup goes from tr
 * through raw_text to load, which reads a language's file on first need and keeps the result for
 * the life of the process; a text missing in the current language falls back to English, then to
 * the key itself. Named values are put in afterwards by fill. The current language and the kept
 * catalogues are shared by all callers without a lock.
 */
#include "i18n/catalogue.h"

#include "core/run_place.h"
#include "db/local_db.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <map>
#include <optional>

// Resources of a static library are registered by hand, at global scope.
static void init_catalogue_resources()
{
    // The macro declares the generated init function where it stands; inside the namespace that
    // would name another function and fail to link.
    Q_INIT_RESOURCE(catalogue);
}

namespace brewnest {

// Each code is also the file name load opens, so "ta" reads ta.json.
const std::vector<Language> LANGS
    = { { "en", "lang.en" }, { "ta", "lang.ta" }, { "hi", "lang.hi" }, { "kn", "lang.kn" } };
const std::vector<std::string> VOID_REASON_IDS
    = { "wrong_item", "duplicate", "customer_cancelled", "wrong_payment", "other" };
const std::vector<std::string> CLOSE_EXPENSE_IDS = { "milk", "sugar", "tea_powder", "other" };

namespace {

using Catalogue = QHash<QString, QString>;

const char *const ENGLISH = "en";

// Process-wide, used from the GUI thread only; files are read at most once per language.
std::string current_lang = ENGLISH;
std::map<std::string, Catalogue> &cache()
{
    // Entries are never removed and map nodes do not move, so the references load returns stay
    // valid as more languages are added.
    static std::map<std::string, Catalogue> catalogues;
    return catalogues;
}

bool is_folder(const QString &path)
{
    return QDir(path).exists();
}

// A file that is missing or cannot be parsed is kept as an empty catalogue, so it is not tried
// again before a restart.
const Catalogue &load(const std::string &code)
{
    auto found = cache().find(code);
    if (found != cache().end())
        return found->second;

    Catalogue catalogue;
    QFile file(QDir(catalogue_folder()).filePath(QString::fromStdString(code) + QStringLiteral(".json")));
    if (file.open(QIODevice::ReadOnly)) {
        QJsonParseError error {};
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
        if (!document.isObject())
            qWarning("catalogue %s is not a JSON object: %s", qPrintable(file.fileName()),
                qPrintable(error.errorString()));
        const QJsonObject object = document.object();
        for (auto it = object.begin(); it != object.end(); ++it) {
            // Only top-level strings count: a dotted key is one flat name, and nested objects are
            // skipped.
            if (it.value().isString())
                catalogue.insert(it.key(), it.value().toString());
        }
    }
    return cache().emplace(code, std::move(catalogue)).first->second;
}

QString raw_text(const std::string &key)
{
    const QString k = QString::fromStdString(key);
    const QString own = load(current_lang).value(k);
    if (!own.isEmpty())
        return own;
    const QString english = load(ENGLISH).value(k);
    return english.isEmpty() ? k : english;
}

// Named placeholders only; none when the braces form no valid placeholder or a value is missing.
std::optional<QString> fill(const QString &text, const NamedValues &values)
{
    // With n = 5, "{{{n}}}" gives "{5}": the first two braces become one, {n} becomes 5, and the
    // last two become one.
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        const bool doubled = i + 1 < text.size() && text.at(i + 1) == ch;
        if (ch == QLatin1Char('}')) {
            if (!doubled)
                return std::nullopt;
            out += ch;
            ++i;
        } else if (ch == QLatin1Char('{')) {
            if (doubled) {
                out += ch;
                ++i;
                continue;
            }
            const qsizetype close = text.indexOf(QLatin1Char('}'), i + 1);
            if (close < 0)
                return std::nullopt;
            const std::string name = text.mid(i + 1, close - i - 1).toStdString();
            const auto value = std::find_if(
                values.begin(), values.end(), [&](const auto &named) { return named.first == name; });
            if (value == values.end())
                return std::nullopt;
            // The value is appended without being scanned, so braces inside it stay as they are.
            out += value->second;
            i = close;
        } else {
            out += ch;
        }
    }
    return out;
}

} // namespace

// A packaged program tries its compiled-in resources first, then folders relative to the
// executable; otherwise the search starts at src/i18n in the source tree.
QString catalogue_folder()
{
    const RunPlace place = current_run_place();
    if (place.packaged) {
        static const bool registered = (init_catalogue_resources(), true);
        (void)registered;
        for (const QString &packaged :
            { QStringLiteral(":/brewnest_desktop/locales/pos"), QStringLiteral(":/locales/pos") }) {
            if (is_folder(packaged))
                return packaged;
        }
    }
    const QString module = place.packaged ? QCoreApplication::applicationDirPath()
                                          : QDir(place.source_root).filePath(QStringLiteral("src/i18n"));
    const QString beside_module = QDir(module).filePath(QStringLiteral("locales/pos"));
    if (is_folder(beside_module))
        return beside_module;
    // Returned without a check, as the last resort: from src/i18n it leads to locales/pos at the
    // source root. If nothing is there, load finds no file and keys show as texts.
    return QDir::cleanPath(QDir(module).filePath(QStringLiteral("../../locales/pos")));
}

QString tr(const std::string &key)
{
    return raw_text(key);
}

QString tr(const std::string &key, const NamedValues &values)
{
    const QString raw = raw_text(key);
    if (values.empty())
        return raw;
    // One bad placeholder drops the whole filled result, so no half-filled text is shown.
    return fill(raw, values).value_or(raw);
}

QString en_label(const std::string &key)
{
    const QString k = QString::fromStdString(key);
    const QString english = load(ENGLISH).value(k);
    return english.isEmpty() ? k : english;
}

void set_lang(const std::string &code)
{
    const bool known
        = std::any_of(LANGS.begin(), LANGS.end(), [&](const Language &lang) { return code == lang.code; });
    current_lang = known ? code : ENGLISH;
    // Reads the file now instead of at the first lookup.
    load(current_lang);
}

std::string get_lang()
{
    return current_lang;
}

std::string load_from_db(LocalDB &)
{
    set_lang(ENGLISH);
    return ENGLISH;
}

void save_to_db(LocalDB &db, const std::string &)
{
    // Comes before the write, so English is current even if storing the setting throws.
    set_lang(ENGLISH);
    db.set_setting(SETTING_UI_LANG, ENGLISH);
}

} // namespace brewnest
