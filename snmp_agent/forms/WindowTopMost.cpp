#include "snmp_agent/forms/WindowTopMost.h"

#include "snmp_agent/AgentSettings.h"

#include <QWidget>

namespace marlowin {

void SetTopMost(QWidget *form, const AgentSettings &settings, bool onTop)
{
    if (settings.WindowFormControl != 1)
        return;
    const bool wasVisible = form->isVisible();
    form->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    // Changing a window flag hides the window; keep it as it was.
    if (wasVisible)
        form->show();
}

} // namespace marlowin
