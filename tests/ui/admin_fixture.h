#pragma once
// Shared pieces of the Admin page tests: widgets found by object name, the staff rows as
// they stand once deferred deletions have run.

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

#include <stdexcept>

namespace brewnest::testing {

template <class W> W *child(const QObject &parent, const char *name)
{
    auto *found = parent.findChild<W *>(QLatin1String(name));
    if (found == nullptr)
        throw std::runtime_error(std::string("no child named ") + name);
    return found;
}

inline QList<QFrame *> staff_rows(const QWidget &page)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return page.findChildren<QFrame *>(QStringLiteral("staffRow"));
}

inline QStringList combo_data(const QComboBox &combo)
{
    QStringList out;
    for (int i = 0; i < combo.count(); ++i)
        out << combo.itemData(i).toString();
    return out;
}

inline QPushButton *button_with_text(const QWidget &parent, const QString &text)
{
    for (auto *button : parent.findChildren<QPushButton *>())
        if (button->text() == text)
            return button;
    throw std::runtime_error("no button " + text.toStdString());
}

inline QString label_texts(const QWidget &parent, const char *name)
{
    QStringList out;
    for (auto *label : parent.findChildren<QLabel *>(QLatin1String(name)))
        out << label->text();
    return out.join(QLatin1Char('|'));
}

} // namespace brewnest::testing
