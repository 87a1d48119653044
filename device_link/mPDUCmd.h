#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <array>
#include <string_view>

// The PDU command vocabulary: the command words by which the system names a
// command, the frame a link sends for one, and the replies a link accepts.
//
// PDUFrame (what toBuildPDUCmd returns): four decimal digits of delay in
// milliseconds, which the link waits before its next command and never
// sends, then the frame in byte notation:
//   <06><50><44>  PDU index (2 plain digits)  <command byte>  parameters  <47><0D><0A>
//
// PDUReply (as the link receives it):
//   "P" "D" status  PDU index (2 ASCII digits)  command byte  data...  03 0D 0A
// Status 06 acknowledges, and the command byte fixes the length; status 0F
// is a reply of another kind and always 12 bytes long.

namespace corvantis {

// How the queue item's outlet field goes into the frame.
enum class PDUOutletField {
    None, // not sent
    Unchanged, // its two characters as they are
    AsNumber, // read as a number, written without leading zeros ("07" -> "7")
};

// How the item's parameter goes into the frame.
enum class PDUParameter {
    None, // not sent
    Unchanged, // its characters as they are
    Padded16, // followed by spaces and cut to exactly sixteen characters
    Zero, // the fixed character "0" (byte 30), whatever the item carries
};

// When the frame asks the link to wait PDUCommandDelayMs before its next
// command, whatever delay the caller gave.
enum class PDUDelay {
    None,
    Always, // 1500 ms
    WhenSwitchedOn, // 1500 ms when the parameter is exactly "1"
};

struct PDUCommand {
    const char *word; // "0x06P" .. "0x24T"; a final T needs the sensor
    quint8 commandByte; // also the command byte of its reply
    PDUOutletField outlet;
    PDUParameter parameter;
    PDUDelay delay;
    int replyLength; // total length of the status-06 reply
    // Reads only: the command changes nothing on the PDU, so one answer
    // serves every copy of it that waits at the same time.
    bool readOnly = false;
};

inline constexpr int PDUCommandDelayMs = 1500;
// Every command word has this many characters.
inline constexpr qsizetype PDUCommandWordLength = 5;

// One row per command word. Everything that needs a command byte, a layout or
// a reply length reads it here.
inline constexpr std::array<PDUCommand, 15> PDUCommandTable{{
    {"0x06P", 0x0F, PDUOutletField::AsNumber, PDUParameter::Padded16, PDUDelay::None, 12}, // set the PDU name
    {"0x07P", 0x1A, PDUOutletField::None, PDUParameter::None, PDUDelay::None, 32, true}, // read the PDU model
    {"0x08P", 0x02, PDUOutletField::Unchanged, PDUParameter::Unchanged, PDUDelay::WhenSwitchedOn,
     12}, // switch an outlet
    {"0x09P", 0x03, PDUOutletField::None, PDUParameter::Padded16, PDUDelay::None, 12}, // set the PDU location
    {"0x10P", 0x04, PDUOutletField::Unchanged, PDUParameter::Padded16, PDUDelay::None, 12}, // set an outlet name
    {"0x11P", 0x05, PDUOutletField::AsNumber, PDUParameter::Unchanged, PDUDelay::None,
     12}, // set a circuit's alarm current
    {"0x12P", 0x06, PDUOutletField::None, PDUParameter::None, PDUDelay::Always, 12},
    {"0x16P", 0x10, PDUOutletField::None, PDUParameter::None, PDUDelay::None, 26, true}, // read the PDU location
    {"0x17P", 0x11, PDUOutletField::Unchanged, PDUParameter::None, PDUDelay::None, 26, true}, // read an outlet name
    {"0x18P", 0x12, PDUOutletField::None, PDUParameter::None, PDUDelay::None, 18},
    {"0x20P", 0x14, PDUOutletField::None, PDUParameter::None, PDUDelay::None, 18},
    {"0x21P", 0x15, PDUOutletField::None, PDUParameter::Zero, PDUDelay::None, 26, true}, // read the PDU name
    {"0x22P", 0x16, PDUOutletField::None, PDUParameter::None, PDUDelay::None, 69, true}, // read the status
    {"0x23T", 0x34, PDUOutletField::None, PDUParameter::None, PDUDelay::None, 87, true}, // read status and sensor
    {"0x24T", 0x30, PDUOutletField::None, PDUParameter::Unchanged, PDUDelay::None, 12}, // set a sensor threshold
}};

inline constexpr quint8 PDUReplyAcknowledged = 0x06;
inline constexpr quint8 PDUReplyOtherKind = 0x0F;
inline constexpr int PDUReplyOtherKindLength = 12;

// The row of a command word (exact, case-sensitive), or nullptr.
const PDUCommand *toFindPDUCommand(QStringView commandWord);

// The row of a command word that the code names itself, looked up when the
// code is compiled, so that a word outside the table does not build. Code
// that handles a reply takes its command byte and length from here:
// PDUCommandOf("0x22P").commandByte, never the byte itself.
consteval const PDUCommand &PDUCommandOf(std::string_view commandWord)
{
    for (const PDUCommand &command : PDUCommandTable)
        if (commandWord == command.word)
            return command;
    throw "not a command word of PDUCommandTable";
}

// The command word of such a row as text, for the items that name it.
consteval QLatin1StringView PDUWord(std::string_view commandWord)
{
    return QLatin1StringView(PDUCommandOf(commandWord).word);
}

// Builds the PDUFrame of one command.
//   commandWord  the five-character word, "0x06P" .. "0x24T"
//   pduIndex     the two-character PDU index "00" .. "15" (level minus one)
//   outletField  the two-character outlet field of the queue item ("" for a poll)
//   parameter    the rest of the queue item, possibly empty
//   delay        ms to wait before the next command; 0 or less gives "0000",
//                more than 9999 gives "9999". Words whose table row asks for
//                a delay override it with 1500.
// Outlet field and parameter are user text: they go on the wire character by
// character, a "<" in them included, and are never read as byte notation.
// Returns "" when the word writes its outlet field as a number and the field
// is not one, and when the PDU index, or an outlet field or parameter that
// the word sends, holds a character outside printable ASCII (32 to 126):
// such text could end the frame early and start another. A word outside the
// table gives the delay and the frame's start and end alone.
QString toBuildPDUCmd(const QString &commandWord, const QString &pduIndex, const QString &outletField,
                      const QString &parameter, qint16 delay);

// The total length a reply must have for its status byte (offset 2) and
// command byte (offset 5): the table's length for status 06, 12 for status
// 0F whatever the command byte, and 0 (no valid length) otherwise.
int toPDUReplyLength(quint8 statusByte, quint8 commandByte);

// True when `reply`, everything waiting in the socket, is exactly one valid
// reply: "P" "D" first, 03 0D 0A last, and the length that toPDUReplyLength
// gives for its status and command bytes. Waiting for more bytes, dropping
// noise and matching the command in flight are checkPDUReply's
// (PDUReplyCheck.h), which calls this.
bool toIsValidPDUReply(const QByteArray &reply);

} // namespace corvantis
