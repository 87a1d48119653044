#pragma once

#include <QString>

#include <stdexcept>

namespace corvantis {

// A database statement that failed (or could not even be composed, such as a
// group table named from a key outside "01" to "15"). Raised by the data
// access control to its caller; every entry point from the event loop catches
// it, logs it and goes on.
class DatabaseError : public std::runtime_error {
public:
    explicit DatabaseError(const QString &description);

    QString description() const { return m_description; }

private:
    QString m_description;
};

} // namespace corvantis
