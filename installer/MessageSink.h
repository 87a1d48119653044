#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

namespace corvantis {

// Where the installer's message boxes go. The installer only tells what to
// show; the default sink shows a modal box, and tests put a recorder in its
// place so that nothing waits for a click.
using MessageSink = std::function<void(QWidget *parent, const QString &text, QMessageBox::Icon icon)>;

// A modal box with an OK button only, the program's title and the given icon.
MessageSink messageBoxSink();

// Where the installer's yes/no questions go: true for Yes. Tests answer
// them from a script.
using QuestionSink = std::function<bool(QWidget *parent, const QString &question)>;

// A modal box with the buttons Yes and No, the program's title and no icon.
QuestionSink questionBoxSink();

} // namespace corvantis
