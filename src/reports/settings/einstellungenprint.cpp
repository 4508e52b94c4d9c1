/*
 * Builds the settings printout. EinstellungenReportTemplate lays out a page header, a group header
 * for each category, one data row per setting and a page footer. PrepareEinstellungenReport copies
 * the rows into an in-memory data set registered as "Einstellungen" and hands the template to the
 * engine. Bracketed names in the template are answered by EinstellungenVariable from a snapshot
 * taken by CurrentEinstellungenPrintInfo. Two small helpers give a frame colour and a count
 * caption from page and row counts.
 */
#include "reports/settings/einstellungenprint.h"

#include "domain/qvprog.h"
#include "reports/engine/reportdatasource.h"
#include "reports/engine/reportengine.h"

using namespace kxreport;

namespace {

// Returns a text object with the default font size; callers adjust size or frame on the returned
// copy before adding it to a band.
ReportObject text(const QString &name, const QRectF &rect, const QString &content, bool bold = false,
                  HAlign align = HAlign::Left)
{
    ReportObject o;
    o.kind = ObjectKind::Text;
    o.name = name;
    o.rect = rect;
    o.text = content;
    o.font.bold = bold;
    o.hAlign = align;
    return o;
}

// This is the printable width in mm: an A4 page minus the template's 15 mm left and 10 mm right
// margins, so it must change with those margins. Right-edge objects use kWidth - x, for example
// 185 - 120 = 65 mm for the database name.
constexpr double kWidth = 185; // 210 - 15 - 10

} // namespace

// Without ProgEnv the name, version and database stay empty; the date is always filled in.
TQVEinstellungenPrintInfo CurrentEinstellungenPrintInfo()
{
    TQVEinstellungenPrintInfo info;
    if (ProgEnv) {
        info.programName = ProgEnv->PName;
        info.programVersion = ProgEnv->PVersion;
        info.datenbank = ProgEnv->FAFileName;
    }
    info.heute = QDate::currentDate();
    return info;
}

ReportTemplate EinstellungenReportTemplate()
{
    ReportTemplate t;
    t.name = QStringLiteral("Einstellungen");
    t.page.marginLeftMm = 15;
    t.page.marginRightMm = 10;
    t.page.marginTopMm = 10;
    t.page.marginBottomMm = 10;

    Band header;
    header.type = BandType::PageHeader;
    header.name = QStringLiteral("PageHeader");
    header.heightMm = 10;
    ReportObject titel =
        text(QStringLiteral("MemoTitel"), QRectF(0, 0, 120, 7), QStringLiteral("[Titel]"), true);
    titel.font.sizePt = 12;
    header.objects.push_back(titel);
    header.objects.push_back(text(QStringLiteral("MemoDatenbank"), QRectF(120, 0, kWidth - 120, 7),
                                  QStringLiteral("[Datenbank]"), false, HAlign::Right));
    t.bands.push_back(header);

    Band group;
    group.type = BandType::GroupHeader;
    group.name = QStringLiteral("GroupHeaderKategorie");
    group.heightMm = 14;
    group.dataBand = QStringLiteral("Einstellungen");
    // The header is tied to the "Einstellungen" band and keyed on each row's category, so a new
    // heading goes with a change of category.
    group.condition = QStringLiteral("<Einstellungen.Kategorie>");
    group.keepTogether = true;
    group.repeatOnNewPage = true;
    ReportObject kategorie = text(QStringLiteral("MemoKategorie"), QRectF(0, 1, kWidth, 6),
                                  QStringLiteral("[Einstellungen.Kategorie]"), true);
    kategorie.font.sizePt = 11;
    group.objects.push_back(kategorie);
    ReportObject kopfName = text(QStringLiteral("MemoKopfName"), QRectF(0, 8, 50, 5.5),
                                 QStringLiteral("Nr. / Kürzel"), true, HAlign::Center);
    kopfName.frame.bottom = true;
    group.objects.push_back(kopfName);
    ReportObject kopfWert = text(QStringLiteral("MemoKopfBezeichnung"), QRectF(50, 8, kWidth - 50, 5.5),
                                 QStringLiteral("Bezeichnung"), true);
    kopfWert.frame.bottom = true;
    group.objects.push_back(kopfWert);
    t.bands.push_back(group);

    Band data;
    data.type = BandType::MasterData;
    data.name = QStringLiteral("Einstellungen");
    data.dataSet = QStringLiteral("Einstellungen");
    data.heightMm = 5.5;
    // Band stretch together with the Actual stretch mode of the description cell lets long
    // descriptions grow the row beyond 5.5 mm.
    data.stretch = true;
    data.objects.push_back(text(QStringLiteral("MemoName"), QRectF(0, 0, 50, 5.5),
                                QStringLiteral("[Einstellungen.Name]"), false, HAlign::Center));
    ReportObject wert = text(QStringLiteral("MemoBezeichnung"), QRectF(50, 0, kWidth - 50, 5.5),
                             QStringLiteral("[Einstellungen.Bezeichnung]"));
    wert.stretch = StretchMode::Actual;
    data.objects.push_back(wert);
    t.bands.push_back(data);

    Band footer;
    footer.type = BandType::PageFooter;
    footer.name = QStringLiteral("PageFooter");
    footer.heightMm = 6;
    ReportObject links = text(QStringLiteral("MemoProgramm"), QRectF(0, 1, 120, 5),
                              QStringLiteral("[PName] [PVersion]    ([Datum])"));
    links.font.sizePt = 8;
    footer.objects.push_back(links);
    ReportObject seite = text(QStringLiteral("MemoSeite"), QRectF(120, 1, kWidth - 120, 5),
                              QStringLiteral("Seite [Page] von [TotalPages]"), false, HAlign::Right);
    seite.font.sizePt = 8;
    footer.objects.push_back(seite);
    t.bands.push_back(footer);
    return t;
}

QString EinstellungenVariable(const QString &name, const TQVEinstellungenPrintInfo &info)
{
    // Names are compared exactly and with case, so "datum" falls through to an empty text.
    if (name == QLatin1String("Datum"))
        return info.heute.toString(QStringLiteral("dd.MM.yyyy"));
    if (name == QLatin1String("Jahr"))
        return info.heute.toString(QStringLiteral("yyyy"));
    if (name == QLatin1String("Monat"))
        return info.heute.toString(QStringLiteral("MM"));
    if (name == QLatin1String("PName"))
        return info.programName;
    if (name == QLatin1String("PVersion"))
        return info.programVersion;
    // "Datenbank" and "Datei" both print the database file name.
    if (name == QLatin1String("Datenbank") || name == QLatin1String("Datei"))
        return info.datenbank;
    if (name == QLatin1String("Titel"))
        return QStringLiteral("Einstellungen ") + info.programName;
    return QString();
}

std::unique_ptr<PreparedReport> PrepareEinstellungenReport(const QList<TQVEinstellungRow> &rows,
                                                           const TQVEinstellungenPrintInfo &info,
                                                           QString *error)
{
    // The column order here must match the order of the values in addRow below, since rows are
    // positional.
    MemoryDataSource data(
        {QStringLiteral("Kategorie"), QStringLiteral("Name"), QStringLiteral("Bezeichnung")});
    for (const TQVEinstellungRow &r : rows)
        data.addRow({r.kategorie, r.name, EinstellungBezeichnungText(r)});
    ReportEngine engine(EinstellungenReportTemplate());
    engine.setDataSource(QStringLiteral("Einstellungen"), &data);
    // The lambda captures info by reference. That is only valid because the engine is local and
    // prepare runs before this function returns.
    engine.setVariableResolver([&info](const QString &name) -> std::optional<Value> {
        // Row fields are passed back to the engine, matched case-insensitively. Every other name
        // becomes a text value, which is empty when EinstellungenVariable does not know it.
        if (name.startsWith(QLatin1String("Einstellungen."), Qt::CaseInsensitive))
            return std::nullopt; // the row's field
        return Value::text(EinstellungenVariable(name, info));
    });
    std::unique_ptr<PreparedReport> report = engine.prepare(error);
    // When prepare fails, the null report is returned unchanged and no title or creator is set.
    if (report) {
        report->title = QStringLiteral("Einstellungen");
        report->creator = info.programName;
    }
    return report;
}

QColor EinstellungenFrameColor(int pageCount)
{
    // One page gives navy (0, 0, 128); two or more pages give red.
    return pageCount > 1 ? QColor(Qt::red) : QColor(0, 0, 0x80);
}

QString EinstellungenCountText(int rows)
{
    // There is no singular form, so 1 gives "1 Einträge".
    return QString::number(rows) + QStringLiteral(" Einträge");
}
