/*
 * Makes a random UUID and strips the braces Qt writes by default.
 */
#include "core/ids.h"

#include <QUuid>

namespace brewnest {

std::string new_uuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower().toStdString();
}

} // namespace brewnest
