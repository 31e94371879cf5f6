#pragma once
// Shared pieces of the Admin page tests: the staff rows as they stand once deferred deletions
// have run, a combo box's entries.

#include "find_widgets.h"

#include <QComboBox>
#include <QFrame>
#include <QStringList>
#include <QWidget>

namespace brewnest::testing {

inline QList<QFrame *> staff_rows(const QWidget &page)
{
    return live_children<QFrame>(page, "staffRow");
}

inline QStringList combo_data(const QComboBox &combo)
{
    QStringList out;
    for (int i = 0; i < combo.count(); ++i)
        out << combo.itemData(i).toString();
    return out;
}

} // namespace brewnest::testing
