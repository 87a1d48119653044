/*
 * Gives the service a notification-area icon and draws the picture it shows. createTray wraps the
 * tray form in an adapter: calls from the main form go down to the tray form, and the tray form's
 * mouse and menu signals go up to the main form. The connections are made while the adapter is
 * built, so setMainForm has to run before createTray; a tray made earlier shows, but its clicks
 * reach nobody.
 */
#include "program/ProgramEnvironment.h"

#include "service/frm_Corvantis.h"
#include "service/tray/frm_SystemTray.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace corvantis {

namespace {

// The tray form of service/tray behind the main form's view of it.
class SystemTrayForm : public TrayForm {
public:
    explicit SystemTrayForm(frm_Corvantis *mainForm)
    {
        if (!mainForm)
            return;
        QObject::connect(&m_form, &frm_SystemTray::SysTrayMouseDown, mainForm,
                         &frm_Corvantis::GL_frm_SystemTray_SysTrayMouseDown);
        QObject::connect(&m_form, &frm_SystemTray::MenuClick, mainForm, &frm_Corvantis::GL_frm_SystemTray_MenuClick);
    }

    int AddMenuItem(const QString &sCaption, const QString &sKEY, bool bDefault) override
    {
        return m_form.AddMenuItem(sCaption, sKEY, bDefault);
    }
    void setToolTip(const QString &sTip) override { m_form.setToolTip(sTip); }
    // The text passed in is ignored: the tray gets the drawn program icon whatever the caller
    // names.
    void setIconHandle(const QString &) override { m_form.setIconHandle(programIcon()); }
    void ShowMenu() override { m_form.ShowMenu(); }
    void unload() override { m_form.Form_QueryUnload(); }

private:
    frm_SystemTray m_form;
};

} // namespace

std::unique_ptr<TrayForm> ProgramEnvironment::createTray()
{
    // Callers must be ready for a null tray on a desktop without a notification area.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return nullptr;
    return std::make_unique<SystemTrayForm>(m_mainForm);
}

QIcon programIcon()
{
    // Drawn on the first call and shared afterwards. A QPixmap needs the GUI application object,
    // so the first call must come after that is made.
    static const QIcon icon = [] {
        QPixmap pixmap(32, 32);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x1f, 0x5f, 0x9f));
        painter.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
        painter.setBrush(Qt::white);
        // A plug: two pins over a body.
        painter.drawRect(QRectF(11, 6, 3, 7));
        painter.drawRect(QRectF(18, 6, 3, 7));
        painter.drawRoundedRect(QRectF(8, 13, 16, 9), 3, 3);
        painter.drawRect(QRectF(14.5, 22, 3, 5));
        // Painting has to end before the pixmap is copied into the icon.
        painter.end();
        return QIcon(pixmap);
    }();
    return icon;
}

} // namespace corvantis
