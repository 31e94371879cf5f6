/*
 * Shows a shop's staff beside a form for adding more, and carries out adds, edits and deletes
 * through the cloud service. The owner of the panel supplies the service and shop with set_context
 * and the user's role with set_actor_role, then calls reload, since neither setter refreshes the
 * list. reload empties the row layout, fetches the staff and builds a row for each; a successful
 * add, edit or delete ends by running it again, so the list comes from the service and not from
 * local changes. Click handlers go through run_user_action, which lets a failed service call skip
 * the remaining steps. The actor's role decides both which rows get buttons and which roles the
 * combos offer.
 */
#include "ui/admin/admin_staff_panel.h"

#include "core/utf8_text.h"
#include "i18n/catalogue.h"
#include "services/api_client.h"
#include "ui/admin/admin_widgets.h"
#include "ui/dialog_frame.h"
#include "ui/message_boxes.h"
#include "ui/theme/design.h"
#include "ui/user_action.h"
#include "workflows/staff_rules.h"

#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <exception>

namespace brewnest {

namespace {

QString qs(const std::string &text)
{
    return QString::fromStdString(text);
}

// The role key is read from the item's data, because the visible text is translated and carries a
// description. With no current item the data is invalid and an empty string goes to
// normalize_staff_role.
std::string chosen_role(const QComboBox *combo)
{
    return normalize_staff_role(combo->currentData().toString().toStdString());
}

QLabel *plain_label(const QString &text, const char *object_name)
{
    auto *label = new QLabel(text);
    // QLabel's default mode guesses whether text is markup, so a name such as "<b>x</b>" would
    // otherwise appear as a bold x.
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QLatin1String(object_name));
    return label;
}

// Service texts go in as they are; a name with markup shows its characters.
QLabel *plain_empty_label(const QString &text)
{
    QLabel *label = empty_label(text);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// Builds the widgets with mostly blank labels and leaves their wording to apply_language, so that
// a later language change takes the same path. The layouts give the widgets their parents, so Qt
// deletes them together with the panel.
AdminStaffPanel::AdminStaffPanel(QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);

    auto *list_card = new QFrame;
    list_card->setObjectName(QStringLiteral("sectionCard"));
    auto *list_layout = new QVBoxLayout(list_card);
    list_layout->setContentsMargins(16, 14, 16, 14);
    list_layout->setSpacing(10);
    auto *head = new QHBoxLayout;
    title_ = new QLabel;
    title_->setObjectName(QStringLiteral("sectionTitle"));
    count_ = new QLabel;
    count_->setObjectName(QStringLiteral("pageSub"));
    head->addWidget(title_);
    head->addStretch(1);
    head->addWidget(count_);
    list_layout->addLayout(head);
    hint_ = new QLabel;
    hint_->setObjectName(QStringLiteral("sectionHint"));
    hint_->setWordWrap(true);
    list_layout->addWidget(hint_);
    auto *rows_host = new QWidget;
    rows_ = new QVBoxLayout(rows_host);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(8);
    list_layout->addWidget(plain_scroll(rows_host), 1);

    SectionCard add_card = section_card(QStringLiteral("Add new staff"));
    add_title_ = add_card.title;
    permission_hint_ = new QLabel;
    permission_hint_->setObjectName(QStringLiteral("sectionHint"));
    permission_hint_->setWordWrap(true);
    add_card.layout->addWidget(permission_hint_);
    auto *form = new QFormLayout;
    form->setSpacing(10);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    name_label_ = new QLabel;
    password_label_ = new QLabel;
    role_label_ = new QLabel;
    name_ = new QLineEdit;
    name_->setObjectName(QStringLiteral("staffName"));
    password_ = new QLineEdit;
    password_->setObjectName(QStringLiteral("staffPassword"));
    password_->setEchoMode(QLineEdit::Password);
    role_ = new QComboBox;
    role_->setObjectName(QStringLiteral("staffRole"));
    role_->setMinimumHeight(36);
    form->addRow(name_label_, name_);
    form->addRow(password_label_, password_);
    form->addRow(role_label_, role_);
    add_card.layout->addLayout(form);
    add_ = pointing_button(QString(), "adminPrimary");
    // The handler needs no copied values: _add_cashier reads the form fields at the moment of the
    // click.
    connect(add_, &QPushButton::clicked, this,
        [this] { run_user_action(this, brewnest::tr("staff.could_not_add"), [this] { _add_cashier(); }); });
    auto *add_row = new QHBoxLayout;
    add_row->addStretch(1);
    add_row->addWidget(add_);
    add_card.layout->addLayout(add_row);
    add_card.layout->addStretch(1);

    // Stretch factors 3 and 2 share the width: of 1000 free pixels the list gets about 600 and the
    // form about 400, as far as minimum sizes allow.
    row->addWidget(list_card, 3);
    row->addWidget(add_card.card, 2);

    // Must come after all the labels, fields and the add button exist, because apply_language
    // dereferences them without checks. It also fills the role combo for the first time, using the
    // initial role "cashier".
    apply_language();
    _set_count(0);
}

// Rows on screen stay as they are until reload() runs. The user name is trimmed here once, so
// _is_self only has to trim the other side.
void AdminStaffPanel::set_context(std::shared_ptr<ApiClient> api, std::string shop_id, std::string self)
{
    api_ = std::move(api);
    shop_id_ = std::move(shop_id);
    self_ = QString::fromStdString(self).trimmed();
}

// Rows already built keep the buttons they were given under the earlier role until the next
// reload().
void AdminStaffPanel::set_actor_role(const std::string &role)
{
    actor_role_ = role.empty() ? std::string("cashier") : to_lower_ascii(role);
    _rebuild_role_combo(role_);
}

bool AdminStaffPanel::_can_manage_staff() const
{
    return can_manage_staff(actor_role_);
}

// Compares trimmed names without regard to case, so " Counter1 " and "counter1" are the same
// account. An empty self_ matches nobody, which also keeps a row with a blank name from counting
// as the user's own.
bool AdminStaffPanel::_is_self(const std::string &name) const
{
    return !self_.isEmpty() && qs(name).trimmed().compare(self_, Qt::CaseInsensitive) == 0;
}

// Service calls need both parts. reload, _add_cashier, _edit_staff and _delete_staff test this
// before they dereference api_.
bool AdminStaffPanel::_bound() const
{
    return api_ != nullptr && !shop_id_.empty();
}

void AdminStaffPanel::apply_language()
{
    title_->setText(brewnest::tr("staff.title"));
    hint_->setText(brewnest::tr("staff.hint"));
    name_label_->setText(brewnest::tr("staff.name"));
    password_label_->setText(brewnest::tr("staff.password"));
    role_label_->setText(brewnest::tr("staff.permission"));
    permission_hint_->setText(brewnest::tr("staff.permission_hint"));
    name_->setPlaceholderText(brewnest::tr("staff.name_ph"));
    password_->setPlaceholderText(brewnest::tr("staff.password_ph"));
    add_->setText(brewnest::tr("staff.add"));
    _rebuild_role_combo(role_);
}

// Refills the combo while keeping a selection. The wanted role is the argument if it is given and
// not empty, else the combo's current role, else "cashier". With "manager" selected, a language
// change rebuilds the texts and selects "manager" again, provided it is still offered.
void AdminStaffPanel::_rebuild_role_combo(QComboBox *combo, const std::optional<std::string> &role)
{
    // The current role has to be read before clear() below, which drops the items and their data.
    std::string keep = "cashier";
    if (role && !role->empty())
        keep = *role;
    else if (combo->currentIndex() >= 0)
        keep = combo->currentData().toString().toStdString();
    keep = normalize_staff_role(keep);

    // Anything listening to the combo's signals would otherwise see the passing states of the
    // clear and refill as user choices.
    const QSignalBlocker blocker(combo);
    combo->clear();
    for (const std::string &offered : offered_staff_roles(actor_role_)) {
        combo->addItem(brewnest::tr("staff.role." + offered) + QStringLiteral(" — ")
                + brewnest::tr("staff.role." + offered + "_desc"),
            qs(offered));
    }
    // The search goes by role key, not by text, so it works across languages. A role the actor may
    // not give falls back to "cashier", and failing that to the first item.
    int index = combo->findData(qs(keep));
    if (index < 0)
        index = combo->findData(QStringLiteral("cashier"));
    combo->setCurrentIndex(index < 0 ? 0 : index);
}

// Builds one row without a parent; the caller hands it over by adding it to rows_. The role is
// expected to be normalized already, as reload does.
QFrame *AdminStaffPanel::_staff_row(const std::string &id, const std::string &name, const std::string &role)
{
    auto *frame = new QFrame;
    frame->setObjectName(QStringLiteral("staffRow"));
    auto *layout = new QHBoxLayout(frame);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(12);

    const QString qname = qs(name);
    // The avatar shows the first character in upper case, so "counter1" gives "C"; an empty name
    // gives "?".
    auto *avatar
        = plain_label(qname.isEmpty() ? QStringLiteral("?") : qname.left(1).toUpper(), "staffAvatar");
    avatar->setAlignment(Qt::AlignCenter);
    layout->addWidget(avatar);
    layout->addWidget(plain_label(qname, "kvValue"), 1);
    layout->addWidget(plain_label(staff_role_label(role), "kvLabel"));

    if (_can_manage_staff()) {
        auto *edit = pointing_button(brewnest::tr("staff.edit"), "ghostBtn");
        // The id, name and role are copied into the handler because the click comes long after the
        // records in reload() are gone. The inner lambda may use references, since they point at
        // those copies.
        connect(edit, &QPushButton::clicked, this, [this, id, name, role] {
            run_user_action(this, brewnest::tr("staff.could_not_add"), [&] { _edit_staff(id, name, role); });
        });
        layout->addWidget(edit);
        // Nobody removes the account they are signed in with.
        if (!_is_self(name)) {
            auto *remove = pointing_button(brewnest::tr("staff.delete"), "ghostBtn");
            connect(remove, &QPushButton::clicked, this, [this, id, name] {
                run_user_action(this, brewnest::tr("staff.could_not_add"), [&] { _delete_staff(id, name); });
            });
            layout->addWidget(remove);
        }
    }
    return frame;
}

// Taking an item out of the layout passes its ownership to this loop, so the item and its widget
// are released separately. The stretch at the end has no widget, hence the check.
void AdminStaffPanel::_clear_staff_list()
{
    while (QLayoutItem *item = rows_->takeAt(0)) {
        // The deletion is deferred because reload() can run inside the click handler of a button
        // in one of these rows. Deleting at once would destroy that button and its captured
        // strings while they are still in use.
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
}

// Keeps the stored number and the visible text in step. It emits nothing; reload() sends
// staff_changed once the rows are in place.
void AdminStaffPanel::_set_count(int count)
{
    active_count_ = count;
    count_->setText(brewnest::tr("staff.count", { { "count", QString::number(count) } }));
}

// Each path ends with a stretch, which pushes the rows to the top of the scroll area. Without a
// service or shop the count becomes 0 and staff_changed is emitted.
void AdminStaffPanel::reload()
{
    _clear_staff_list();
    if (!_bound()) {
        rows_->addWidget(plain_empty_label(brewnest::tr("staff.sign_in")));
        _set_count(0);
        rows_->addStretch(1);
        emit staff_changed();
        return;
    }
    std::vector<StaffRecord> staff;
    // A failed load is shown in the list's place and not thrown on. The count keeps its last value
    // and staff_changed is not emitted, so an outage does not read as a shop with no staff.
    try {
        staff = active_staff(api_->list_cashiers(shop_id_));
    } catch (const std::exception &error) {
        rows_->addWidget(plain_empty_label(user_message(error)));
        rows_->addStretch(1);
        return;
    }
    _set_count(static_cast<int>(staff.size()));
    if (staff.empty())
        rows_->addWidget(plain_empty_label(brewnest::tr("staff.empty")));
    for (const StaffRecord &record : staff)
        rows_->addWidget(_staff_row(record.id, record.username, normalize_staff_role(record.role)));
    rows_->addStretch(1);
    emit staff_changed();
}

void AdminStaffPanel::_add_cashier()
{
    if (!_bound()) {
        show_box(this, QMessageBox::Information, brewnest::tr("staff.owner_only"),
            brewnest::tr("staff.owner_only_msg"));
        return;
    }
    // The name loses its outer spaces, but the password is taken exactly as typed, so spaces in it
    // count.
    const QString name = name_->text().trimmed();
    const QString password = password_->text();
    const std::string role = chosen_role(role_);
    if (!valid_new_staff(name, password)) {
        show_box(this, QMessageBox::Warning, brewnest::tr("staff.owner_only"), brewnest::tr("staff.invalid"));
        return;
    }
    // A refusal raises here, leaving the form as typed; the caller shows it.
    const nlohmann::ordered_json created
        = api_->create_cashier(shop_id_, name.toStdString(), password.toStdString(), role);
    // Reached only when the service accepted the account. Index 0 is the first role offered to the
    // actor.
    name_->clear();
    password_->clear();
    role_->setCurrentIndex(0);
    reload();
    // The role named in the service's reply wins over the requested one. A reply that is no
    // object, or whose role is missing, not a string or empty, leaves the requested role on show.
    std::string shown = role;
    if (created.is_object() && created.contains("role") && created["role"].is_string()
        && !created["role"].get<std::string>().empty())
        shown = created["role"].get<std::string>();
    show_box(this, QMessageBox::Information, brewnest::tr("staff.add"),
        name + QStringLiteral(" · ") + staff_role_label(shown));
}

void AdminStaffPanel::_edit_staff(const std::string &id, const std::string &name, const std::string &role)
{
    // Tested again at the click, because the role or context may have changed since the row was
    // built.
    if (!_bound() || !_can_manage_staff())
        return;
    // The dialog lives on the stack and owns its fields, so the combo and password field can still
    // be read after exec() returns and are freed when the method ends.
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("staffEditDialog"));
    dialog.setWindowTitle(brewnest::tr("staff.edit_title"));
    dialog.setMinimumWidth(420);
    auto *layout = new QVBoxLayout(&dialog);
    auto *form = new QFormLayout;
    // The name is a label and not a field: only the role and password can be changed here.
    auto *name_value = plain_label(qs(name), "kvValue");
    auto *role_combo = new QComboBox;
    role_combo->setObjectName(QStringLiteral("staffRole"));
    role_combo->setMinimumHeight(36);
    _rebuild_role_combo(role_combo, normalize_staff_role(role));
    auto *password = new QLineEdit;
    password->setObjectName(QStringLiteral("staffPassword"));
    password->setEchoMode(QLineEdit::Password);
    password->setPlaceholderText(brewnest::tr("staff.new_password_ph"));
    form->addRow(brewnest::tr("staff.name"), name_value);
    form->addRow(brewnest::tr("staff.permission"), role_combo);
    form->addRow(brewnest::tr("staff.password"), password);
    layout->addLayout(form);
    // Plain buttons: a button box would make Save the default, and Enter in the password field
    // would save.
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton *save = dialog_button(brewnest::tr("staff.save"), "staffSave");
    QPushButton *cancel = dialog_button(QStringLiteral("Cancel"), "staffCancel");
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    connect(save, &QPushButton::clicked, &dialog, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    layout->addLayout(buttons);
    fit_to_screen(dialog, dialog.sizeHint());
    if (dialog.exec() != QDialog::Accepted)
        return;

    const std::string new_role = chosen_role(role_combo);
    const QString new_password = password->text();
    if (!valid_changed_password(new_password)) {
        show_box(this, QMessageBox::Warning, brewnest::tr("staff.owner_only"), brewnest::tr("staff.invalid"));
        return;
    }
    // An empty password field is passed as nullopt, not as an empty string, so a change of role
    // alone carries no password. If the call throws, the reload and the confirmation below are
    // skipped.
    api_->update_cashier(shop_id_, id, new_role,
        new_password.isEmpty() ? std::nullopt : std::optional<std::string>(new_password.toStdString()));
    reload();
    show_box(this, QMessageBox::Information, brewnest::tr("staff.updated"), brewnest::tr("staff.updated"));
}

void AdminStaffPanel::_delete_staff(const std::string &id, const std::string &name)
{
    if (!_bound() || !_can_manage_staff())
        return;
    if (!confirm(this, brewnest::tr("staff.delete"),
            brewnest::tr("staff.delete_confirm", { { "name", qs(name) } })))
        return;
    // The service comes first and the list second: if the call throws, the row stays and no
    // message claims a deletion.
    api_->delete_cashier(shop_id_, id);
    reload();
    show_box(this, QMessageBox::Information, brewnest::tr("staff.deleted"), brewnest::tr("staff.deleted"));
}

} // namespace brewnest
