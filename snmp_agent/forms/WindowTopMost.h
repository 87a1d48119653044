#pragma once

class QWidget;

namespace marlowin {

struct AgentSettings;

// Keeps a window of the agent on top of others (onTop) or not, when the
// agent's WindowFormControl is 1; otherwise leaves it as it is. A shown
// window stays shown.
void SetTopMost(QWidget *form, const AgentSettings &settings, bool onTop);

} // namespace marlowin
