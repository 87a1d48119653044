#pragma once

#include "service/tray/TrayMenu.h"

#include <QIcon>
#include <QObject>
#include <QString>

#include <memory>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace corvantis {

// A program's icon in the notification area, with its tooltip, a popup menu
// that the program fills and balloon tips; what the user does with the icon
// comes back as its events. Without a notification area (a headless server)
// everything but the icon works: the menu and tooltip are kept, and nothing
// is shown.
class frm_SystemTray : public QObject {
    Q_OBJECT

public:
    static inline const QString Caption = QStringLiteral("Sys Tray Interface");

    explicit frm_SystemTray(QObject *parent = nullptr);
    ~frm_SystemTray() override;

    // Whether an icon is shown; false without a notification area.
    bool iconShown() const;

    void ShowBalloonTip(const QString &sMessage, const QString &sTitle, int eIcon, int lTimeOutMs);
    QString ToolTip() const { return m_toolTip; }
    void setToolTip(const QString &sTip);
    // The form's own picture from its load until the program sets another.
    QIcon IconHandle() const { return m_icon; }
    // Changes the icon only when it is another one.
    void setIconHandle(const QIcon &hIcon);

    // The first call shows the icon.
    int AddMenuItem(const QString &sCaption, const QString &sKEY, bool bDefault);
    void EnableMenuItem(int lIndex, bool bState);
    void RemoveMenuItem(int iIndex);
    int DefaultMenuIndex() const { return m_menu.DefaultMenuIndex(); }
    void setDefaultMenuIndex(int lIndex);
    // Opens the popup menu at the pointer, the default item drawn bold.
    void ShowMenu();
    void enableItem(int index, const QString &par);

    const TrayMenu &menu() const { return m_menu; }
    // The popup as it stands, rebuilt from the menu items.
    QMenu *popup();

    // Raises the event of one callback number (see decodeTrayCallback).
    void Form_MouseMove(int callbackNumber);
    // Removes the icon; the form is not used afterwards.
    void Form_QueryUnload();

signals:
    void SysTrayMouseDown(int eButton);
    void SysTrayMouseUp(int eButton);
    void SysTrayMouseMove();
    void SysTrayDoubleClick(int eButton);
    void MenuClick(int lIndex, const QString &sKEY);
    void BalloonShow();
    void BalloonHide();
    void BalloonTimeOut();
    void BalloonClicked();

private:
    void Form_Load();
    void rebuildPopup();
    void mnuSysTray_Click(int index);

    TrayMenu m_menu;
    QString m_toolTip;
    QIcon m_icon;
    bool m_loaded = false;
    bool m_unloaded = false;
    std::unique_ptr<QMenu> m_popup;
    std::unique_ptr<QSystemTrayIcon> m_trayIcon;
};

} // namespace corvantis
