/*
 * Defines the process-wide title, question and answer strings, initially empty.
 */
#include "snmp_agent/skin/ConfirmTexts.h"

namespace marlowin {

QString ConfirmTitle;
QString ConfirmMessage;
QString ConfirmAnswer;

} // namespace marlowin
