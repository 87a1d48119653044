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

} // namespace corvantis
