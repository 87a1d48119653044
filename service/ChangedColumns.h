#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace corvantis {

// The names of the record fields a step changed, in the order it changed
// them; a field is set and named only when its new text differs. Each
// change keeps the text the field held before, so that a change whose store
// fails can be taken back: memory counts a change as made only once it is
// stored, and the next step that finds the field different stores it again.
// The fields must outlive the object (they are the process-wide tables').
class ChangedColumns {
public:
    void set(QString &field, const QString &value, QLatin1StringView name)
    {
        if (field == value)
            return;
        m_before.append({&field, field});
        field = value;
        m_names.append(name);
    }
    const QStringList &names() const { return m_names; }
    bool isEmpty() const { return m_names.isEmpty(); }
    // Forgets the changes; the fields keep their new texts.
    void clear()
    {
        m_names.clear();
        m_before.clear();
    }
    // Gives every field changed since the last clear its text before, and
    // forgets the changes.
    void undo()
    {
        for (auto change = m_before.crbegin(); change != m_before.crend(); ++change)
            *change->first = change->second;
        clear();
    }
    // Runs `store`, which writes the fields named; when it throws, undoes
    // the changes and lets the exception go on.
    template<typename Store>
    void storeOrUndo(Store &&store)
    {
        try {
            std::forward<Store>(store)();
        } catch (...) {
            undo();
            throw;
        }
    }

private:
    QStringList m_names;
    QList<std::pair<QString *, QString>> m_before;
};

} // namespace corvantis
