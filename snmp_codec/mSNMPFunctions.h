#pragma once

// The agent's SNMP routines in one include: the OID codec and hex dump, the
// request processor, the request builder and the message decoder.
#include "MessageDecoder.h"
#include "OIDCodec.h"
#include "RequestProcessor.h"
