#pragma once

#include <QString>
#include <QStringList>

namespace corvantis {

// systemd's folders of system unit files, in the order it searches them: a
// unit in an earlier folder hides one of the same name in a later folder.
QStringList systemdUnitFolders();

// Finds the folder of an installed service's program from the service unit
// files. The unit files of each folder are taken in name order; in each, the
// values of its settings (ExecStart= and the others) are searched for the
// program's file name (exact case, as a whole name, so "pg_ctl" is not found
// in "pg_ctlcluster"). In the first unit that names it, the value loses its
// quotes and systemd's command prefixes ("-", "@", ":", "+", "!"), is cut
// after the program's name and then before its last "/", so
// "ExecStart=-/usr/bin/pg_ctlcluster --skip-systemctl-redirect %i start"
// gives "/usr/bin" for "pg_ctlcluster". A later value of the same unit that
// names it replaces the folder. A value naming the program without a folder
// is passed over. False, with the folder "", when no unit names it.
bool toFindServiceFolder(const QString &programName, QString *folder,
                         const QStringList &unitFolders = systemdUnitFolders());

} // namespace corvantis
