/*
 * Keeps the message twice, as UTF-8 for what() and as QString for description().
 */
#include "database/core/DatabaseError.h"

namespace corvantis {

DatabaseError::DatabaseError(const QString &description, Kind kind)
    : std::runtime_error(description.toStdString())
    , m_description(description)
    , m_kind(kind)
{ }

} // namespace corvantis
