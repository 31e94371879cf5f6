/*
 * Builds headings, cards and notices as widgets whose look comes from the application style sheet.
 * The code sets only spacing and size behaviour; the object names given here are what the sheet's
 * rules match, so renaming one on a single side loses its styling without an error.
 */
#include "ui/theme/design.h"

#include <QFrame>
#include <QLabel>
#include <QSizePolicy>
#include <QVBoxLayout>
#include <QWidget>

namespace brewnest {

PageHeader page_header(const QString &title, const QString &subtitle)
{
    auto *host = new QWidget;
    auto *layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto *title_label = new QLabel(title);
    title_label->setObjectName(QStringLiteral("pageTitle"));
    auto *sub_label = new QLabel(subtitle);
    sub_label->setObjectName(QStringLiteral("pageSub"));
    sub_label->setWordWrap(true);
    layout->addWidget(title_label);
    layout->addWidget(sub_label);
    return { host, title_label, sub_label };
}

SectionCard section_card(const QString &title, const QString &hint, const QString &object_name)
{
    auto *card = new QFrame;
    card->setObjectName(object_name);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(10);

    // The card is passed as parent because a label with empty text never enters the layout, which
    // would otherwise give it one; the card can then delete it.
    auto *title_label = new QLabel(title, card);
    title_label->setObjectName(QStringLiteral("sectionTitle"));
    if (title.isEmpty())
        title_label->hide();
    else
        layout->addWidget(title_label);

    auto *hint_label = new QLabel(hint, card);
    hint_label->setObjectName(QStringLiteral("sectionHint"));
    hint_label->setWordWrap(true);
    if (hint.isEmpty())
        hint_label->hide();
    else
        layout->addWidget(hint_label);

    return { card, layout, title_label, hint_label };
}

// Adding `value` to the layout makes the card its parent, so the label is deleted with the card
// and can serve in only one.
QFrame *metric_card(const QString &label, QLabel *value)
{
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("metricCard"));
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(6);
    auto *caption = new QLabel(label);
    caption->setObjectName(QStringLiteral("metricLabel"));
    value->setObjectName(QStringLiteral("metricValue"));
    layout->addWidget(caption);
    layout->addWidget(value);
    return card;
}

QLabel *empty_label(const QString &text)
{
    auto *label = new QLabel(text);
    label->setObjectName(QStringLiteral("emptyState"));
    label->setWordWrap(true);
    return label;
}

QVBoxLayout *plain_column(
    QWidget *host, QSizePolicy::Policy horizontal, QSizePolicy::Policy vertical, int spacing)
{
    // `host` must not have a layout yet, as Qt does not install a second one.
    host->setSizePolicy(horizontal, vertical);
    auto *layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// Call it after setWidget(): that call turns the background fill on again and gives `content` the
// viewport as the parent used here.
void show_page_through(QWidget *content)
{
    content->setAutoFillBackground(false);
    content->parentWidget()->setAutoFillBackground(false);
}

} // namespace brewnest
