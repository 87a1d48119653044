#include "database/core/DatabaseError.h"

namespace corvantis {

DatabaseError::DatabaseError(const QString &description)
    : std::runtime_error(description.toStdString())
    , m_description(description)
{ }

} // namespace corvantis
