#pragma once
// Small layout builders shared by the screens, so headings, cards, columns and empty
// notices look the same everywhere. Each returns new parentless widgets for the caller.

#include <QSizePolicy>
#include <QString>

class QFrame;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace brewnest {

struct PageHeader {
    QWidget *host;
    QLabel *title;
    QLabel *subtitle;
};

struct SectionCard {
    QFrame *card;
    QVBoxLayout *layout;
    QLabel *title;
    QLabel *hint;
};

PageHeader page_header(const QString &title, const QString &subtitle = QString());

// An empty title or hint leaves its label hidden and outside the layout (still returned,
// owned by the card), so retitling it later does not make it appear.
SectionCard section_card(const QString &title = QString(), const QString &hint = QString(),
    const QString &object_name = QStringLiteral("sectionCard"));

// `value` becomes the card's `metricValue`; the caller keeps it to update its text.
QFrame *metric_card(const QString &label, QLabel *value);

QLabel *empty_label(const QString &text);

// A margin-less vertical layout on `host`, which takes the given size policy.
QVBoxLayout *plain_column(
    QWidget *host, QSizePolicy::Policy horizontal, QSizePolicy::Policy vertical, int spacing);

// A scroll area fills its content with the style's grey window colour; the themed page
// background must show through instead. `content` is the scroll area's widget.
void show_page_through(QWidget *content);

} // namespace brewnest
