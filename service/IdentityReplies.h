#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// A PDU's identity replies (to the reads of the model "0x07P", location
// "0x16P", name "0x21P" and outlet name "0x17P") turned into its record in
// IPDongleTable and the changed columns of tb_PDU and tb_Outlet. The model
// also fixes the PDU's outlet layout, read from ModelMapper.ini, one section
// per model:
//   RowDataV2        one text per row of outlets, separated by ","; every
//                    character other than "0" is one outlet, and the k-th
//                    outlet of a row takes the row's k-th character as its type
//   OutletOrderV2    the outlet numbers in running order, separated by ","
//   OutletControlV2  one control flag character per outlet number
namespace corvantis {

class StatusEvaluationSink;

inline constexpr char ModelMapperFileName[] = "ModelMapper.ini";

// The values of one outlet that the model fixes.
struct ModelOutlet {
    QString OutletID; // running index + 1, two digits
    QString OutletNumber;
    QString OutletType;
    QString OutletControl;
    QString CircuitType; // the row index
};

// The outlet layout of a model as the model file gives it. A model the file
// does not know has no outlets. `complete` is false when the file's texts do
// not make a layout (more than 24 outlets, too few order entries, an entry
// that is not a whole number of at least 1); `outlets` then holds the
// outlets before the fault.
struct ModelLayout {
    std::vector<ModelOutlet> outlets;
    int total = 0;
    bool complete = true;
};
ModelLayout readModelLayout(const QString &model, const QString &modelFile);

// "1" when the model carries the temperature and humidity sensor: its text
// contains "/T" or a lower-case "a" (exact case), else "0".
QString modelSensorFlag(const QString &model);

// The text of `width` bytes from byte 7 of an identity reply in byte notation,
// with only the characters 32 to 126 kept and blanks trimmed; names also lose
// # " & ' ; and backslash.
QString identityReplyModel(const QString &PDUData);
QString identityReplyName(const QString &PDUData);

// Each stores what differs from the record of the reply's PDU in group
// `group` (0 to 14) and hands the changed columns to the sink, also when
// none changed. A PDU index, group or outlet index out of range, or a model
// layout that cannot be made, ends the routine where it stands (the model's
// PDU columns are then not written). Database failures throw DatabaseError;
// the record then keeps what the failed store would have changed as it was,
// and the PDU's identity reads are due again (IdentityReadsDue), so that
// its next status reply reads them once more and their answers store it.
void ApplyPDUModel(const QString &PDUData, qint16 group, const QString &modelFile, StatusEvaluationSink &sink);
void ApplyPDULocation(const QString &PDUData, qint16 group, StatusEvaluationSink &sink);
void ApplyPDUName(const QString &PDUData, qint16 group, StatusEvaluationSink &sink);
void ApplyOutletNames(const QString &PDUData, qint16 group, qint16 outlet, StatusEvaluationSink &sink);

} // namespace corvantis
