#pragma once

#include <QLoggingCategory>

// The skinned controls' category, "marlowin.skin".
Q_DECLARE_LOGGING_CATEGORY(lcSkin)
