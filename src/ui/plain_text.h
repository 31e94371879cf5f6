#pragma once
// Texts from outside (names, shop details, service messages) shown as they are, never read as
// markup: a tooltip has no plain-text switch, so one that looks like markup goes out escaped.

#include <QString>
#include <QTextDocument>

namespace brewnest {

inline QString plain_tooltip(const QString &text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<p style='white-space:pre'>%1</p>").arg(text.toHtmlEscaped());
}

} // namespace brewnest
