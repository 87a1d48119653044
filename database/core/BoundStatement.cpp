/*
 * Runs a statement with its values bound as text, and words the refusal of a value that cannot be
 * stored. The refusal looks for NUL in the values and names the column concerned, which it works
 * out by scanning the SQL text rather than parsing it. Running a statement does not include that
 * check, so a caller has to ask for the refusal first.
 */
#include "database/core/BoundStatement.h"

#include <QSqlQuery>

namespace corvantis {

bool execBoundStatement(QSqlQuery &query, const QString &sql, const QStringList &values)
{
    // Has to be set before the statement runs; the rows can then be read once, front to back,
    // without the driver caching them.
    query.setForwardOnly(true);
    if (values.isEmpty())
        return query.exec(sql);
    if (!query.prepare(sql))
        return false;
    // Values are bound by position, so their order must be that of the marks.
    for (const QString &value : values)
        query.addBindValue(value.isNull() ? QString::fromLatin1("") : value);
    return query.exec();
}

namespace {

// Positions of the '?' marks outside quoted names and literals.
QList<qsizetype> markPositions(const QString &sql)
{
    QList<qsizetype> marks;
    QChar quote;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        // A doubled quote inside a literal closes it and opens it again at once, so the scan still
        // ends in the right state.
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char('?')) {
            marks.append(i);
        }
    }
    return marks;
}

// The name (quoted or bare) that ends just before `end`, skipping blanks.
QString nameBefore(const QString &sql, qsizetype end)
{
    while (end > 0 && sql.at(end - 1).isSpace())
        --end;
    if (end > 0 && sql.at(end - 1) == QLatin1Char('"')) {
        // The search starts left of the closing quote. For "Idx" = ? the name ends at 5, the
        // opening quote is at 0, and the three characters from 1 are Idx.
        const qsizetype open = sql.lastIndexOf(QLatin1Char('"'), end - 2);
        return open < 0 ? QString() : sql.mid(open + 1, end - open - 2);
    }
    qsizetype start = end;
    while (start > 0 && (sql.at(start - 1).isLetterOrNumber() || sql.at(start - 1) == QLatin1Char('_')))
        --start;
    return sql.mid(start, end - start);
}

QString comparedColumn(const QString &sql, qsizetype mark)
{
    qsizetype i = mark;
    while (i > 0 && sql.at(i - 1).isSpace())
        --i;
    qsizetype ops = i;
    while (ops > 0 && QStringLiteral("=<>!").contains(sql.at(ops - 1)))
        --ops;
    // No comparison sign stands before the mark, as in a VALUES list; the empty name sends
    // boundColumnName on to the INSERT rule.
    if (ops == i)
        return QString();
    return nameBefore(sql, ops);
}

QString insertedColumn(const QString &sql, qsizetype markIndex)
{
    if (!sql.trimmed().startsWith(QLatin1String("INSERT"), Qt::CaseInsensitive))
        return QString();
    const qsizetype open = sql.indexOf(QLatin1Char('('));
    const qsizetype values = sql.indexOf(QLatin1String("VALUES"), 0, Qt::CaseInsensitive);
    if (open < 0 || values < open)
        return QString();
    // The column list closes at the last parenthesis before VALUES. In INSERT INTO t (a, b) VALUES
    // (?, ?) mark 1 picks b. The mark's number equals the column's position as long as each value
    // before it is a mark too.
    const qsizetype close = sql.lastIndexOf(QLatin1Char(')'), values);
    const QStringList columns = sql.mid(open + 1, close - open - 1).split(QLatin1Char(','));
    if (markIndex >= columns.size())
        return QString();
    QString name = columns.at(markIndex).trimmed();
    if (name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')) && name.size() >= 2)
        name = name.mid(1, name.size() - 2);
    return name;
}

} // namespace

QString boundColumnName(const QString &sql, qsizetype mark)
{
    const QList<qsizetype> marks = markPositions(sql);
    QString name;
    if (mark >= 0 && mark < marks.size()) {
        name = comparedColumn(sql, marks.at(mark));
        if (name.isEmpty())
            name = insertedColumn(sql, mark);
    }
    return name.isEmpty() ? QStringLiteral("parameter %1").arg(mark + 1) : name;
}

std::optional<QString> nulRefusal(const QString &sql, const QStringList &values)
{
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (values.at(i).contains(QChar(0)))
            return QStringLiteral("refused a value for \"%1\": it holds the character NUL, which the database "
                                  "cannot store; nothing was written")
                .arg(boundColumnName(sql, i));
    }
    return std::nullopt;
}

} // namespace corvantis
