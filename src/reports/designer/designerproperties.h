#pragma once
// The properties the designer's inspector shows and changes, without widgets: for every kind
// of object the engine draws and for every band type, each property of the template format
// with its German label, its section, the kind of editor it needs and how it is read and
// written. Tests go through the same table as the inspector.

#include "reports/engine/reporttemplate.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <functional>

enum class TQVPropKind
{
    Mm,            // a measure in mm (double), min..max
    Points,        // a font size in pt (double)
    Integer,       // a whole number
    Bool,          // a switch
    Text,          // a line of text
    Name,          // the object's or band's name (unique, no blanks)
    Expression,    // an expression of the template language (checked when set)
    Content,       // a text's content with [expressions], several lines
    Choice,        // one of `choices` (the value is its position)
    Color,         // a colour
    OptionalColor, // a colour or none (invalid QColor)
    FontFamily,    // a font family a template names (Arial, Times New Roman, ...)
    BandName,      // the name of another band (`bandTypes` tells which may be chosen)
    Image          // an image stored in the template (its encoded bytes)
};

struct TQVDesignProperty
{
    QString key;     // unique among the properties of one kind ("left", "fontSize", ...)
    QString section; // "Position und Größe", "Schrift", ...
    QString label;   // "Links", "Größe", ...
    TQVPropKind kind = TQVPropKind::Text;
    QString hint;         // tool tip
    QStringList choices;  // Choice: the texts shown
    double min = 0, max = 5000;
    QList<kxreport::BandType> bandTypes; // BandName: the types that may be chosen
    std::function<QVariant(const kxreport::ReportObject &)> readObject;
    std::function<void(kxreport::ReportObject &, const QVariant &)> writeObject;
    std::function<QVariant(const kxreport::Band &)> readBand;
    std::function<void(kxreport::Band &, const QVariant &)> writeBand;
};

// The properties of an object of that kind, in the order the inspector shows them.
QList<TQVDesignProperty> ObjectProperties(kxreport::ObjectKind kind);
// The properties of a band of that type.
QList<TQVDesignProperty> BandProperties(kxreport::BandType type);
// The properties several selected objects share (those with the same key in every kind).
QList<TQVDesignProperty> SharedObjectProperties(const QList<kxreport::ObjectKind> &kinds);

// Checks a new name for a band or object of the template (exclude: the band or object that is
// renamed). Empty when the name is fine, else the German reason.
QString CheckDesignName(const kxreport::ReportTemplate &t, const QString &name, const QString &currentName);
// Checks an expression (empty is fine); empty, else the German reason.
QString CheckDesignExpression(const QString &expression);
// Checks a text with [expressions]; empty, else the German reason.
QString CheckDesignContent(const QString &text);

// The families a template offers in the font list (the machine's fonts are added by the
// inspector); Arial first, the default of new texts.
QStringList DesignFontFamilies();

// An image file for a picture of the template: PNG and JPEG files are kept as they are, other
// formats the machine reads are converted to PNG. Files larger than 16 MiB and files that are no
// image are refused with a German message naming the file.
bool ReadDesignImage(const QString &file, QByteArray *data, QSize *pixels, QString *error);
// The size a new picture of that many pixels gets (mm): 150 dpi, at most 80 mm wide and high.
QSizeF DesignImageSize(const QSize &pixels);
