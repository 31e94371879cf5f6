#pragma once
// The small dialog that adds or edits one menu item: category, name, price and a photo.

#include "workflows/menu_edits.h"

#include <QDialog>

#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;

namespace brewnest {

class AddItemDialog : public QDialog {
    Q_OBJECT
public:
    AddItemDialog(const std::vector<std::string> &categories,
        const QString &title = QStringLiteral("Add Menu Item"), const QString &name = QString(),
        const QString &price = QStringLiteral("20"),
        const std::optional<std::string> &category = std::nullopt,
        const std::optional<std::string> &image_path = std::nullopt, QWidget *parent = nullptr);

    ItemValues values() const;

private:
    // A picture the owner picked becomes the new photo (and cancels a removal).
    void _choose_image(const QString &path);
    void _remove_image();
    void _pick_image();
    void _refresh_preview();

    QComboBox *category_ = nullptr;
    QLineEdit *name_ = nullptr;
    QLineEdit *price_ = nullptr;
    QLabel *preview_ = nullptr;
    std::optional<std::string> _image_source;
    bool _image_cleared = false;
    std::optional<std::string> _existing_image_path;
};

// The dialog's entries: trimmed, blanks and letter-case repeats dropped (the first spelling
// wins), then "Tea" and "Snacks" when missing.
std::vector<QString> dialog_category_entries(const std::vector<std::string> &categories);

} // namespace brewnest
