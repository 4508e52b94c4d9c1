#pragma once
// The fonts letters and reports are drawn with. Templates name the common office families
// (Arial, Helvetica, Times New Roman, Courier New, ...), which a Debian machine does not have;
// left alone, fontconfig would pick whatever is installed and letters would change their lines
// and pages from machine to machine. So every family a template or document names is mapped
// here, explicitly, to a family the program installs with its packages: the metric-compatible
// Liberation fonts (Sans for Arial and Helvetica, Serif for Times New Roman, Mono for Courier
// New). A family the machine really has (one a user chose in a font dialog) is drawn as it is;
// an unknown family that is not installed is drawn with Liberation Sans, never with a
// substitute fontconfig chooses.
//
//     QFont f;
//     f.setFamilies({kxfont::DrawingFamily(QStringLiteral("Arial"))}); // "Liberation Sans"

#include <QtCore/QString>

namespace kxfont {

// The families the program installs.
inline QString SansFamily() { return QStringLiteral("Liberation Sans"); }
inline QString SerifFamily() { return QStringLiteral("Liberation Serif"); }
inline QString MonoFamily() { return QStringLiteral("Liberation Mono"); }

// The family that draws a family named in a template or document (case is ignored).
QString DrawingFamily(const QString &family);

// Whether the machine has the family itself (not a substitute).
bool IsInstalled(const QString &family);

// Registers the mapped families of the common office names as Qt's substitutions, so that a
// text whose format still names one of them (a pasted web page, a widget) is drawn with the
// mapped family too. Called at start-up; repeated calls do nothing.
void InstallSubstitutions();

} // namespace kxfont
