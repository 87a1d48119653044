/*
 * Supplies the default sinks as functions that build a fresh message box per call and block in
 * exec() until it is closed.
 */
#include "installer/MessageSink.h"

#include <QGuiApplication>

namespace corvantis {

MessageSink messageBoxSink()
{
    return [](QWidget *parent, const QString &text, QMessageBox::Icon icon) {
        QMessageBox box(icon, QGuiApplication::applicationDisplayName(), text, QMessageBox::Ok, parent);
        box.exec();
    };
}

QuestionSink questionBoxSink()
{
    return [](QWidget *parent, const QString &question) {
        QMessageBox box(QMessageBox::NoIcon, QGuiApplication::applicationDisplayName(), question,
                        QMessageBox::Yes | QMessageBox::No, parent);
        // Escape counts as No, so dismissing the question gives false.
        return box.exec() == QMessageBox::Yes;
    };
}

} // namespace corvantis
