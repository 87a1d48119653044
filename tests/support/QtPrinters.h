#pragma once

#include <QString>

#include <ostream>

// Failures show texts, not their bytes (lists of texts too, element by element).
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE
