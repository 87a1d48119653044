#pragma once

// The agent's SNMP routines in one include: the OID codec and hex dump, the
// request processor, the request builder and the message decoder.
#include "snmp_codec/MessageDecoder.h"
#include "snmp_codec/OIDCodec.h"
#include "snmp_codec/RequestProcessor.h"
