#pragma once
// The default contents of the selection lists and the line rules of the list imports.
//
// Each default list is an embedded UTF-8 text ":/lists/<resource name>", one entry per
// line "code;label" (format in docs/LISTS.md). The settings store seeds an empty list from
// these entries; the parsing rules live here so that they can be tested without a database.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

struct ListEntry
{
    QString code;      // stored in Name
    QString label;     // stored in VS
    int pos = 0;       // stored in POS: the line number, counted from 0
    int statistik = 0; // stored in Statistik

    bool operator==(const ListEntry &) const = default;
};

// A selection list seeded from a default resource when its category has no row.
struct DefaultListSeed
{
    QString kategorie;
    QString resource;
};

// The lists seeded when a school database is opened, in seeding order:
// STAAT, RELIGION, FACH-RE, FACH-FS, FACH-HS, SCHULFORM, ABSCHLUSS, KT-KATEGORIE, MEDIENART.
QList<DefaultListSeed> DefaultListSeeds();

// The list of copy conditions, seeded by the lending parameters' load.
inline constexpr char16_t kKategorieLMZustand[] = u"LMZUSTAND";
inline constexpr char16_t kResourceLMZustand[] = u"TXT_VorgabeLMZustand";

// ":/lists/<name>".
QString DefaultListPath(const QString &resourceName);
bool DefaultListExists(const QString &resourceName);

// The entries of a default list resource that an import inserts (rules of ParseListText);
// empty when the resource does not exist.
QList<ListEntry> DefaultList(const QString &resourceName, int maxLengthKZ = 0);

// The import rules of a list text, lines separated by LF or CR LF, line number n from 0:
// code = first ";" field, cut to maxLengthKZ characters when that is above 0; label = second
// ";" field (empty without ";"); statistic = the integer of the third "#" field of the line,
// 0 when absent or not a number. A label equal to its code is emptied. Only lines with a
// non-empty code and a non-empty label give an entry, with pos = n. So a line "DVD;DVD" and a
// line without ";" give nothing, and the positions keep their gap.
QList<ListEntry> ParseListText(const QString &text, int maxLengthKZ = 0);

// The rules of an import from lines "code=label": as ParseListText, but fields separated by
// "=", an entry for every non-empty code (the label may be empty) and statistic 0.
QList<ListEntry> ParseListStrings(const QStringList &lines, int maxLengthKZ = 0);
