#pragma once
// Interface texts looked up by dotted key ("pos.total") in per-language JSON catalogues.
// The catalogues exist for four languages, but every path that picks one picks English.
//
// Inside QObject subclasses write brewnest::tr: an unqualified tr() there is QObject::tr.

#include <QString>

#include <string>
#include <utility>
#include <vector>

namespace brewnest {

class LocalDB;

struct Language {
    const char *code; // "en"
    const char *name_key; // "lang.en"
};
extern const std::vector<Language> LANGS; // en, ta, hi, kn

// Reasons offered when a recent bill is corrected (text: "void.reason.<id>").
extern const std::vector<std::string> VOID_REASON_IDS;
// Expense kinds of the counter close (text: "close.expense.<id>").
extern const std::vector<std::string> CLOSE_EXPENSE_IDS;

using NamedValues = std::vector<std::pair<std::string, QString>>;

// The current language's text, else the English one, else the key (empty texts count as missing).
QString tr(const std::string &key);
// The same with {name} placeholders filled ("{{" and "}}" are literal braces). A placeholder
// without a value, or braces that form no placeholder, give the unfilled text.
QString tr(const std::string &key, const NamedValues &values);

// The English text, or the key; for texts that are stored or shown in English regardless.
QString en_label(const std::string &key);

// Makes `code` current when it is a known language, else English; loads its catalogue.
void set_lang(const std::string &code);
std::string get_lang();

// The interface is English: both make English current; the stored setting is not consulted,
// and only "en" is ever stored.
std::string load_from_db(LocalDB &db);
void save_to_db(LocalDB &db, const std::string &code);

// Where the catalogue files are read from: the source tree's copy when running from a build
// folder, else the copy compiled into the program.
QString catalogue_folder();

} // namespace brewnest
