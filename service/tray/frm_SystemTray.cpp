/*
 * Shows a notification icon through Qt and turns what the user does with it into signals. The icon
 * is created on the first menu item added; a tooltip or picture set earlier is kept in members and
 * applied then. Activations are translated to callback numbers and go through Form_MouseMove,
 * which decodes them and emits the event. Menu changes go to m_menu first, and the QMenu is then
 * rebuilt from it, so the item indexes carried by the clicks stay those of m_menu.
 */
#include "service/tray/frm_SystemTray.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace corvantis {

namespace {

// The form's own picture, so that the icon never shows empty before the
// program hands it the program's icon.
QIcon formPicture()
{
    // A new pixmap has undefined contents, hence the transparent fill. The painter has to end
    // before the pixmap is copied into the icon.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QColor(0x40, 0x40, 0x40));
    painter.setBrush(QColor(0xc0, 0xc0, 0xc0));
    painter.drawRect(1, 2, 13, 11);
    painter.end();
    return QIcon(pixmap);
}

} // namespace

frm_SystemTray::frm_SystemTray(QObject *parent)
    : QObject(parent)
    , m_popup(std::make_unique<QMenu>(QStringLiteral("&Popup")))
{ }

// Unloading twice does no harm: the second call finds no icon.
frm_SystemTray::~frm_SystemTray() { Form_QueryUnload(); }

bool frm_SystemTray::iconShown() const { return m_trayIcon && m_trayIcon->isVisible(); }

void frm_SystemTray::Form_Load()
{
    // Runs its body once. After an unload, adding a menu item must not bring the icon back.
    if (m_loaded || m_unloaded)
        return;
    m_loaded = true;
    if (m_icon.isNull())
        m_icon = formPicture();
    // m_loaded is already set, so a notification area that appears later is not picked up.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    m_trayIcon = std::make_unique<QSystemTrayIcon>(m_icon);
    m_trayIcon->setToolTip(m_toolTip);
    // Qt reports whole activations, not presses and releases, so one number stands for each.
    // Trigger is passed as a left button up, because a left button going down raises no event.
    connect(m_trayIcon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        switch (reason) {
        case QSystemTrayIcon::Context:
            Form_MouseMove(TrayCallback::RightButtonDown);
            break;
        case QSystemTrayIcon::Trigger:
            Form_MouseMove(TrayCallback::LeftButtonUp);
            break;
        case QSystemTrayIcon::DoubleClick:
            Form_MouseMove(TrayCallback::LeftDoubleClick);
            break;
        default:
            break;
        }
    });
    connect(m_trayIcon.get(), &QSystemTrayIcon::messageClicked, this,
            [this] { Form_MouseMove(TrayCallback::BalloonClicked); });
    m_trayIcon->show();
}

void frm_SystemTray::Form_QueryUnload()
{
    m_unloaded = true;
    if (m_trayIcon) {
        m_trayIcon->hide();
        m_trayIcon.reset();
    }
}

void frm_SystemTray::Form_MouseMove(int callbackNumber)
{
    const auto notification = decodeTrayCallback(callbackNumber);
    if (!notification)
        return;
    switch (notification->event) {
    case TrayEvent::SysTrayMouseDown:
        emit SysTrayMouseDown(notification->button);
        break;
    case TrayEvent::SysTrayMouseUp:
        emit SysTrayMouseUp(notification->button);
        break;
    case TrayEvent::SysTrayMouseMove:
        emit SysTrayMouseMove();
        break;
    case TrayEvent::SysTrayDoubleClick:
        emit SysTrayDoubleClick(notification->button);
        break;
    case TrayEvent::BalloonShow:
        emit BalloonShow();
        break;
    case TrayEvent::BalloonHide:
        emit BalloonHide();
        break;
    case TrayEvent::BalloonTimeOut:
        emit BalloonTimeOut();
        break;
    case TrayEvent::BalloonClicked:
        emit BalloonClicked();
        break;
    }
}

void frm_SystemTray::ShowBalloonTip(const QString &sMessage, const QString &sTitle, int eIcon, int lTimeOutMs)
{
    if (!m_trayIcon || !QSystemTrayIcon::supportsMessages())
        return;
    // 0 to 3 are the values of Qt's MessageIcon; 4 or -1, for example, gives a balloon without an
    // icon.
    const auto icon = eIcon >= 0 && eIcon <= 3 ? QSystemTrayIcon::MessageIcon(eIcon) : QSystemTrayIcon::NoIcon;
    // Longer texts are cut: a title of 80 characters loses its last 17.
    m_trayIcon->showMessage(sTitle.left(63), sMessage.left(255), icon, lTimeOutMs);
}

void frm_SystemTray::setToolTip(const QString &sTip)
{
    m_toolTip = cutTrayToolTip(sTip);
    if (m_trayIcon)
        m_trayIcon->setToolTip(m_toolTip);
}

void frm_SystemTray::setIconHandle(const QIcon &hIcon)
{
    // Copies of one QIcon share a cache key, so setting the same icon again does not touch the
    // tray.
    if (hIcon.cacheKey() == m_icon.cacheKey())
        return;
    m_icon = hIcon;
    if (m_trayIcon)
        m_trayIcon->setIcon(m_icon);
}

int frm_SystemTray::AddMenuItem(const QString &sCaption, const QString &sKEY, bool bDefault)
{
    Form_Load();
    const int index = m_menu.AddMenuItem(sCaption, sKEY, bDefault);
    rebuildPopup();
    return index;
}

void frm_SystemTray::EnableMenuItem(int lIndex, bool bState)
{
    m_menu.EnableMenuItem(lIndex, bState);
    rebuildPopup();
}

void frm_SystemTray::RemoveMenuItem(int iIndex)
{
    m_menu.RemoveMenuItem(iIndex);
    rebuildPopup();
}

void frm_SystemTray::setDefaultMenuIndex(int lIndex)
{
    m_menu.setDefaultMenuIndex(lIndex);
    rebuildPopup();
}

void frm_SystemTray::enableItem(int index, const QString &par)
{
    m_menu.enableItem(index, par);
    rebuildPopup();
}

QMenu *frm_SystemTray::popup() { return m_popup.get(); }

void frm_SystemTray::rebuildPopup()
{
    // Clearing deletes the actions the menu owns, so a QAction pointer taken from popup() does not
    // outlive a rebuild.
    m_popup->clear();
    const QList<TrayMenu::Item> &items = m_menu.items();
    for (int i = 0; i < items.size(); ++i) {
        QAction *action;
        if (items[i].caption == QLatin1String("-")) {
            action = m_popup->addSeparator();
        } else {
            action = m_popup->addAction(items[i].caption);
            // The index is captured by value and is right only until the items shift. After item 1
            // of three is removed, the old item 2 must report 1, which is why a removal rebuilds.
            connect(action, &QAction::triggered, this, [this, i] { mnuSysTray_Click(i); });
        }
        action->setEnabled(items[i].enabled);
        if (i == m_menu.DefaultMenuIndex())
            m_popup->setDefaultAction(action);
    }
}

void frm_SystemTray::ShowMenu()
{
    rebuildPopup();
    m_popup->popup(QCursor::pos());
}

void frm_SystemTray::mnuSysTray_Click(int index)
{
    // An index without an item is dropped, since the key is read from the list at that position.
    if (m_menu.validIndex(index))
        emit MenuClick(index, m_menu.items()[index].key);
}

} // namespace corvantis
