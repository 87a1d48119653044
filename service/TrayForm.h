#pragma once

#include <QString>

namespace corvantis {

// What the main form needs of its notification-area form. The program puts
// the tray form of service/tray behind it; without a notification area (a
// headless server) there is none, and the service runs without an icon.
class TrayForm {
public:
    virtual ~TrayForm() = default;
    virtual int AddMenuItem(const QString &sCaption, const QString &sKEY, bool bDefault) = 0;
    virtual void setToolTip(const QString &sTip) = 0;
    // The program's icon, by the name the program gives it.
    virtual void setIconHandle(const QString &icon) = 0;
    virtual void ShowMenu() = 0;
    // Removes the icon.
    virtual void unload() = 0;
};

} // namespace corvantis
