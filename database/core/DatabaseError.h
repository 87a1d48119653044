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
    // A statement the server cancelled because it ran past the connection's
    // wait limit (DatabaseConnection::setWaitLimit) is one of its own kind:
    // the connection is still sound.
    enum class Kind { Failed, RanOut };

    explicit DatabaseError(const QString &description, Kind kind = Kind::Failed);

    QString description() const { return m_description; }
    bool ranOut() const { return m_kind == Kind::RanOut; }

private:
    QString m_description;
    Kind m_kind;
};

} // namespace corvantis
