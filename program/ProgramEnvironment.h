#pragma once

#include "service/ServiceEnvironment.h"

#include <QIcon>

namespace corvantis {

class frm_Corvantis;

// The service's environment with the program's notification-area form.
class ProgramEnvironment : public ServiceEnvironment {
public:
    using ServiceEnvironment::ServiceEnvironment;

    // The main form that receives the tray form's events.
    void setMainForm(frm_Corvantis *form) { m_mainForm = form; }

    std::unique_ptr<TrayForm> createTray() override;

private:
    frm_Corvantis *m_mainForm = nullptr;
};

// The program's icon.
QIcon programIcon();

} // namespace corvantis
