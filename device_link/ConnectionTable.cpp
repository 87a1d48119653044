/*
 * Defines the process-wide connection records and a table that reaches their nine stored text
 * fields by position or name through member pointers.
 */
#include "device_link/ConnectionTable.h"

namespace corvantis {

ConnectionTableArray ConnectionTable;

#define CORVANTIS_FIELD(name)                                                                                          \
    ConnectionRecord::Field { #name, &ConnectionRecord::name }

// The order is the position: StoredFields[3].member points to Mode, so moving an entry changes
// what access by position reaches.
const std::array<ConnectionRecord::Field, ConnectionRecord::StoredFieldCount> ConnectionRecord::StoredFields{{
    CORVANTIS_FIELD(PDUGroup),
    CORVANTIS_FIELD(EnablePw),
    CORVANTIS_FIELD(CommandPw),
    CORVANTIS_FIELD(Mode),
    CORVANTIS_FIELD(Par),
    CORVANTIS_FIELD(ConnStatus),
    CORVANTIS_FIELD(DateCreated),
    CORVANTIS_FIELD(LastDateModified),
    CORVANTIS_FIELD(IPDonglePw),
}};

#undef CORVANTIS_FIELD

} // namespace corvantis
