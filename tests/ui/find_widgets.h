#pragma once
// Widgets of a component found as a user sees them: by object name, by order among namesakes,
// by their text.

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QList>
#include <QPushButton>
#include <QStringList>
#include <QTextDocument>
#include <QWidget>

#include <stdexcept>
#include <string>

namespace brewnest::testing {

template <class W> W *child(const QObject &parent, const char *name)
{
    auto *found = parent.findChild<W *>(QLatin1String(name));
    if (found == nullptr)
        throw std::runtime_error(std::string("no child named ") + name);
    return found;
}

// The children named `name` in creation order, once deferred deletions have run (a rebuilt
// list leaves its old widgets to be deleted later).
template <class W> QList<W *> live_children(const QObject &parent, const char *name)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return parent.findChildren<W *>(QLatin1String(name));
}

// The `index`-th child named `name`, in creation order.
template <class W> W *nth(const QObject &parent, const char *name, int index)
{
    const QList<W *> all = live_children<W>(parent, name);
    if (index >= all.size())
        throw std::runtime_error(std::string("too few children named ") + name);
    return all.at(index);
}

inline QPushButton *button_with_text(const QWidget &parent, const QString &text)
{
    for (auto *button : parent.findChildren<QPushButton *>())
        if (button->text() == text)
            return button;
    throw std::runtime_error("no button " + text.toStdString());
}

// The label shows its text's characters: plain text, or text Qt would not read as markup.
inline bool shows_characters(const QLabel &label)
{
    return label.textFormat() == Qt::PlainText
        || (label.textFormat() == Qt::AutoText && !Qt::mightBeRichText(label.text()));
}

inline QString label_texts(const QWidget &parent, const char *name)
{
    QStringList out;
    for (auto *label : parent.findChildren<QLabel *>(QLatin1String(name)))
        out << label->text();
    return out.join(QLatin1Char('|'));
}

} // namespace brewnest::testing
