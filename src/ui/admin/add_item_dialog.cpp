/*
 * Lets the user fill in or change one menu item and hands the result back as an ItemValues. The
 * constructor fills the widgets from its arguments, OK and Cancel accept or reject, and values()
 * then reads the widgets. The picture is tracked apart from the widgets, as a newly picked path, a
 * cleared flag and the path the item came with. _choose_image() and _remove_image() change the
 * first two and redraw the preview, so the preview follows what values() will return. Nothing is
 * written to disk or to a database here.
 */
#include "ui/admin/add_item_dialog.h"

#include "ui/dialog_frame.h"
#include "ui/theme/theme_lumo.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace brewnest {

namespace {

// The picture is 4 pixels smaller than its centred label, which leaves at least 2 pixels of
// background on each side.
constexpr int PREVIEW_SIZE = 72;
constexpr int PREVIEW_IMAGE = 68;

bool contains_folded(const std::vector<QString> &names, const QString &name)
{
    return std::any_of(names.begin(), names.end(),
        [&](const QString &each) { return each.compare(name, Qt::CaseInsensitive) == 0; });
}

QString combo_style()
{
    return QStringLiteral(
        "QComboBox { background: %1; color: %2; border: 1px solid %3; border-radius: 10px; padding: 6px "
        "10px; }"
        "QComboBox QAbstractItemView { background: %1; color: %2; selection-background-color: %4;"
        " selection-color: white; outline: none; border: 1px solid %3; }"
        "QComboBox QAbstractItemView::item { min-height: 28px; padding: 4px 8px; }"
        "QComboBox QAbstractItemView::item:selected { background: %4; color: white; }")
        .arg(QLatin1String(CARD), QLatin1String(TEXT), QLatin1String(BORDER), QLatin1String(PRIMARY));
}

} // namespace

// For example " Coffee ", "coffee", "" and "TEA" give "Coffee", "TEA", "Snacks": the second coffee
// is a repeat, and "Tea" counts as present in capitals.
std::vector<QString> dialog_category_entries(const std::vector<std::string> &categories)
{
    std::vector<QString> entries;
    for (const std::string &raw : categories) {
        const QString name = QString::fromStdString(raw).trimmed();
        if (!name.isEmpty() && !contains_folded(entries, name))
            entries.push_back(name);
    }
    for (const QString &extra : { QStringLiteral("Tea"), QStringLiteral("Snacks") }) {
        if (!contains_folded(entries, extra))
            entries.push_back(extra);
    }
    return entries;
}

AddItemDialog::AddItemDialog(const std::vector<std::string> &categories, const QString &title,
    const QString &name, const QString &price, const std::optional<std::string> &category,
    const std::optional<std::string> &image_path, QWidget *parent)
    : QDialog(parent)
    , _existing_image_path(image_path)
{
    setWindowTitle(title);
    setMinimumWidth(400);

    category_ = new QComboBox;
    category_->setObjectName(QStringLiteral("itemCategory"));
    category_->setEditable(false);
    category_->setView(new QListView);
    const std::vector<QString> entries = dialog_category_entries(categories);
    // The name is stored as item data too, because values() reads currentData() and not the shown
    // text.
    for (const QString &entry : entries)
        category_->addItem(entry, entry);
    // Clamped to 4 through 12 rows: 2 entries give 4, 7 give 7 and 30 give 12, with the rest
    // reached by scrolling.
    category_->setMaxVisibleItems(std::min(12, std::max(4, static_cast<int>(entries.size()))));
    category_->setMinimumHeight(36);
    category_->setStyleSheet(combo_style());
    if (category) {
        // findText() gives -1 for a category that is not listed, and the box then stays on its
        // first entry.
        const int index = category_->findText(QString::fromStdString(*category).trimmed(), Qt::MatchExactly);
        if (index >= 0)
            category_->setCurrentIndex(index);
    }

    name_ = new QLineEdit(name);
    name_->setObjectName(QStringLiteral("itemName"));
    price_ = new QLineEdit(price);
    price_->setObjectName(QStringLiteral("itemPrice"));

    preview_ = new QLabel;
    preview_->setObjectName(QStringLiteral("itemPreview"));
    preview_->setFixedSize(PREVIEW_SIZE, PREVIEW_SIZE);
    preview_->setAlignment(Qt::AlignCenter);
    preview_->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px; color: %2; font-size: 11px;")
                                .arg(QLatin1String(PRIMARY_SOFT), QLatin1String(MUTED)));
    auto *choose = dialog_button(QStringLiteral("Choose image\u2026"), "itemChooseImage");
    auto *remove = dialog_button(QStringLiteral("Remove"), "itemRemoveImage");
    connect(choose, &QPushButton::clicked, this, &AddItemDialog::_pick_image);
    connect(remove, &QPushButton::clicked, this, &AddItemDialog::_remove_image);
    auto *photo = new QVBoxLayout;
    photo->addWidget(preview_);
    auto *photo_buttons = new QHBoxLayout;
    photo_buttons->addWidget(choose);
    photo_buttons->addWidget(remove);
    photo_buttons->addStretch(1);
    photo->addLayout(photo_buttons);

    // Installing the form on the dialog makes the dialog the parent of the widgets added below,
    // those in the photo layouts included, so they are deleted with it.
    auto *form = new QFormLayout(this);
    form->addRow(QStringLiteral("Category"), category_);
    form->addRow(QStringLiteral("Name"), name_);
    form->addRow(QStringLiteral("Price"), price_);
    form->addRow(QStringLiteral("Item image"), photo);
    // Plain buttons: a button box would make OK the default, and Enter in the name or price
    // field would save the item half typed.
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *ok = dialog_button(QStringLiteral("OK"), "itemOk");
    auto *cancel = dialog_button(QStringLiteral("Cancel"), "itemCancel");
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    // accept() runs without a look at the fields, so values() can carry an empty name or a price
    // that is not a number.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    form->addRow(buttons);

    _refresh_preview();
}

// The price stays text and is not parsed. For the picture, a set image_source means a new photo,
// image_cleared means the old one goes, and neither means it stays as it was; the two are never
// both set.
ItemValues AddItemDialog::values() const
{
    ItemValues values;
    values.category = category_->currentData().toString().trimmed().toStdString();
    values.name = name_->text().trimmed().toStdString();
    values.price = price_->text().trimmed().toStdString();
    values.image_source = _image_source;
    values.image_cleared = _image_cleared;
    return values;
}

void AddItemDialog::_choose_image(const QString &path)
{
    _image_source = path.toStdString();
    _image_cleared = false;
    _refresh_preview();
}

// Drops a fresh pick as well as the item's own picture: Remove after a pick does not bring the
// earlier photo back.
void AddItemDialog::_remove_image()
{
    _image_source.reset();
    _image_cleared = true;
    _refresh_preview();
}

void AddItemDialog::_pick_image()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Choose item image"), QString(),
        QStringLiteral("Images (*.png *.jpg *.jpeg *.webp *.bmp);;All files (*.*)"));
    // Cancelling gives an empty path, which must leave the current picture state alone.
    if (!path.isEmpty())
        _choose_image(path);
}

void AddItemDialog::_refresh_preview()
{
    // A fresh pick wins, then the item's own picture unless it was removed.
    std::optional<std::string> shown = _image_source;
    if (!shown && !_image_cleared)
        shown = _existing_image_path;
    QPixmap pixmap;
    // A file that is gone or cannot be decoded leaves the pixmap null. Only the preview falls back
    // then; values() still returns a picked path.
    if (shown && QFileInfo::exists(QString::fromStdString(*shown)))
        pixmap.load(QString::fromStdString(*shown));
    if (pixmap.isNull()) {
        preview_->setPixmap(QPixmap());
        preview_->setText(QStringLiteral("No image"));
        return;
    }
    // A QLabel holds text or a pixmap, not both, and setting one drops the other, so the pixmap
    // has to come last.
    preview_->setText(QString());
    // A 680 by 340 picture becomes 68 by 34.
    preview_->setPixmap(
        pixmap.scaled(PREVIEW_IMAGE, PREVIEW_IMAGE, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

} // namespace brewnest
