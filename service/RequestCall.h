#pragma once

#include "service/RequestCommand.h"

#include <QString>

namespace corvantis {

// One command handed to its handler: the request's RequestID and UserID
// (the web user) and the command after the character filter, without its
// character 30.
struct RequestCall {
    QString M_RequestID;
    QString M_UserID;
    QString M_RequestStr;

    RequestCommand command() const { return RequestCommand(M_RequestStr); }
};

} // namespace corvantis
