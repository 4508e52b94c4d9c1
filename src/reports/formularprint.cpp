/*
 * Shared helpers for printing reports. They parse scope strings, find the current pupil, build SQL
 * statements line by line with named parameters, add barcode columns and resolve template paths. A
 * name table maps a report or group name to a routine and its arguments, and a registry holds the
 * routines by name. Control runs PrintReportByName → RouteReportName → TQVReportRoutines::Run → a
 * routine such as PrintLeihschein → statement → RunPrintQueryPreview → OpenPrintStatement →
 * PreviewReportRows. RegisterBuiltins must have run, or matched names end in the not-available
 * message.
 */
#include "reports/formularprint.h"

#include "domain/data.h"
#include "ui/qvmessages.h"
#include "domain/qvprog.h"
#include "ui/services/notavailable.h"
#include "firebird/fbconnection.h"
#include "firebird/fberror.h"
#include "firebird/fbquery.h"
#include "firebird/fbtable.h"
#include "firebird/sqltext.h"
#include "ui/taskdialog.h"
#include "base/version.h"
#include "reports/fKlassenSelect.h"
#include "reports/fQVPreviewFR.h"
#include "reports/qvreportsource.h"
#include "reports/reportroutines.h"
#include "reports/reportstate.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>

// ---------------------------------------------------------------------------------------------
// Print scope

TQVPrintScope ReadPrintScope(const QString &scope)
{
    // Input that fits none of the forms leaves s default-constructed. For example "S= 42" gives
    // pupil 42 (trimmed), "S=x" gives pupil -1, "K=5a" gives class "5a" untrimmed, and only
    // exactly "M*" means the marked pupils.
    TQVPrintScope s;
    if (scope.startsWith(QLatin1String("S="))) {
        s.kind = TQVPrintScope::Kind::Pupil;
        bool ok = false;
        const int id = scope.mid(2).trimmed().toInt(&ok);
        s.pupilID = ok ? id : -1;
    } else if (scope.startsWith(QLatin1String("K="))) {
        s.kind = TQVPrintScope::Kind::Class;
        s.klasse = scope.mid(2);
    } else if (scope == QLatin1String("M*")) {
        s.kind = TQVPrintScope::Kind::Marked;
    }
    return s;
}

namespace {
std::function<int()> &currentPupilProvider()
{
    // A function-local static, empty until SetCurrentPupilProvider sets it.
    static std::function<int()> p;
    return p;
}
} // namespace

void SetCurrentPupilProvider(std::function<int()> provider)
{
    currentPupilProvider() = std::move(provider);
}

int CurrentPupilID()
{
    // A set provider takes precedence over the table; any std::exception from it or from the field
    // read gives -1.
    try {
        if (currentPupilProvider())
            return currentPupilProvider()();
        // the current row of the data module's pupil table
        if (dmData && dmData->tbBenutzer && dmData->tbBenutzer->isActive() &&
            !dmData->tbBenutzer->isEmpty() && dmData->tbBenutzer->recNo() >= 0)
            return dmData->tbBenutzer->field(QStringLiteral("ID")).asInt();
        // No data module, an inactive or empty table, or no current row: -1.
        return -1;
    } catch (const std::exception &) {
        return -1;
    }
}

QString AskPrintScope(const QString &sTitle, const QString &sKlasse)
{
    // A parentless dialog; the returned scope string is meant for ReadPrintScope.
    TfrmKlassenSelect dlg(nullptr);
    return dlg.Execute(sTitle, sKlasse, CurrentPupilID());
}

// ---------------------------------------------------------------------------------------------
// Statements

void TQVPrintStatement::Clear()
{
    m_lines.clear();
    m_values.clear();
}

void TQVPrintStatement::Add(const QString &line)
{
    m_lines << line;
}

void TQVPrintStatement::SetParam(const QString &name, const QVariant &value)
{
    // The key drops a leading ':' and is upper-cased, so ":Klasse" and "klasse" set the same
    // value, and the later call wins.
    QString key = name.startsWith(QLatin1Char(':')) ? name.mid(1) : name;
    m_values.insert(key.toUpper(), value);
}

QStringList TQVPrintStatement::ParamNames() const
{
    QStringList out;
    QStringList seen;
    // Names come in their order in the SQL text; a repeat differing only in case is dropped,
    // keeping the first spelling. For example ":SID … :sid" gives ["SID"].
    for (const QString &n : kx::db::ParseNamedParams(Sql(), false).paramNames) {
        if (n.isEmpty() || seen.contains(n.toUpper()))
            continue;
        seen << n.toUpper();
        out << n;
    }
    return out;
}

bool TQVPrintStatement::HasParam(const QString &name) const
{
    // Sees only names used in the SQL text, not values that were merely set.
    for (const QString &n : ParamNames()) {
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QVariantMap TQVPrintStatement::BoundParams() const
{
    QVariantMap out;
    // Only parameters named in the SQL are returned, so values set for unused lines drop out; a
    // name that was never set gets a default-constructed QVariant.
    for (const QString &n : ParamNames())
        out.insert(n, m_values.value(n.toUpper()));
    return out;
}

void TQVPrintStatement::ApplyTo(kx::db::FbQuery &query) const
{
    // clearParams runs before binding, so bindings from an earlier statement on the same query do
    // not carry over.
    query.setSql(m_lines);
    query.clearParams();
    for (const QString &n : ParamNames())
        query.setParam(n, m_values.value(n.toUpper()));
}

QString BarcodePrefix(int kennung, int kennungSchule)
{
    // The school number is padded to at least two digits: 3 and 7 give "307", while 3 and 123 give
    // "3123".
    return QString::number(kennung) + QStringLiteral("%1").arg(kennungSchule, 2, 10, QLatin1Char('0'));
}

QString BarcodeColumnLine(const QString &idColumn, TQVBarcodeKind kind)
{
    // The column name is pasted into the statement: only names of the form "ID" or "s.ID".
    const QStringList parts = idColumn.split(QLatin1Char('.'));
    // "ID" and "s.ID" pass; "a.b.c" or any part that is not a plain identifier yields an empty
    // string.
    bool plain = parts.size() <= 2;
    for (const QString &p : parts)
        plain = plain && kx::db::IsPlainIdentifier(p);
    if (!plain)
        return QString();
    const bool pupil = kind == TQVBarcodeKind::Schueler;
    // For "b.ID" and a copy: the barcode column BarcodeLM and the number column BarcodeLMNr. With
    // prefix "307" and ID 42 the barcode is "307000042"; an ID outside 0..999999 gives NULL.
    return QStringLiteral(", CASE WHEN %1 BETWEEN 0 AND 999999 THEN CAST(:%2 AS VARCHAR(12)) || "
                          "LPAD(CAST(%1 AS VARCHAR(6)), 6, '0') END AS %3, %1 AS %3Nr")
        .arg(idColumn, pupil ? QStringLiteral("BarcodePrefixS") : QStringLiteral("BarcodePrefixLM"),
             pupil ? QStringLiteral("BarcodeS") : QStringLiteral("BarcodeLM"));
}

void SetBarcodePrefixes(TQVPrintStatement &st, const TQVReportLendingValues &lending)
{
    // Both prefixes are always set; binding keeps only the one the statement uses.
    st.SetParam(QStringLiteral("BarcodePrefixS"), BarcodePrefix(lending.KennungSL, lending.KennungSchule));
    st.SetParam(QStringLiteral("BarcodePrefixLM"), BarcodePrefix(lending.KennungLM, lending.KennungSchule));
}

void AppendScopeCondition(TQVPrintStatement &st, const TQVPrintScope &scope, const TQVScopeLines &lines)
{
    QString line;
    // Each scope adds the caller's line for it and binds its parameter; All adds nothing, and an
    // empty line is never added.
    switch (scope.kind) {
    case TQVPrintScope::Kind::Pupil:
        line = lines.pupil;
        st.SetParam(QStringLiteral("SID"), scope.pupilID);
        break;
    case TQVPrintScope::Kind::Class:
        line = lines.klasse;
        st.SetParam(QStringLiteral("Klasse"), scope.klasse);
        break;
    case TQVPrintScope::Kind::Marked:
        line = lines.marked;
        st.SetParam(QStringLiteral("Markiert"), true);
        break;
    case TQVPrintScope::Kind::All:
        break;
    }
    if (!line.isEmpty())
        st.Add(line);
}

void AddPupilsFirstFrom(TQVPrintStatement &st, const QString &pupil, const QString &rows,
                        const QString &rowsPupilColumn)
{
    // Pupils come first through a LEFT JOIN. For example ("s", "Bestand b", "b.BenutzerID") gives
    // "FROM Benutzer s" and then "LEFT JOIN Bestand b ON (b.BenutzerID=s.ID)".
    st.Add(QStringLiteral("FROM Benutzer %1").arg(pupil));
    st.Add(QStringLiteral("LEFT JOIN %1 ON (%2=%3.ID)").arg(rows, rowsPupilColumn, pupil));
}

void AddCopiesFrom(TQVPrintStatement &st, bool fromPupils)
{
    if (fromPupils) {
        AddPupilsFirstFrom(st, QStringLiteral("s"), QStringLiteral("Bestand b"),
                           QStringLiteral("b.BenutzerID"));
        st.Add(QStringLiteral("JOIN Titel t ON (b.TitelID=t.ID)"));
    } else {
        // Starting from the copies, the inner joins keep only copies that have both a title and a
        // pupil.
        st.Add(QStringLiteral("FROM Bestand b"));
        st.Add(QStringLiteral("JOIN Titel t ON (b.TitelID=t.ID)"));
        st.Add(QStringLiteral("JOIN Benutzer s ON (b.BenutzerID=s.ID)"));
    }
}

bool ScopeNamesPupils(const TQVPrintScope &scope)
{
    // Every scope except All names pupils.
    return scope.kind != TQVPrintScope::Kind::All;
}

void AddPupilOrder(TQVPrintStatement &st, bool onePupil, const QString &orderBy)
{
    if (!onePupil)
        st.Add(orderBy);
}

// ---------------------------------------------------------------------------------------------
// Templates

QString TemplateFilePath(const QString &subfolder, const QString &fileName)
{
    // No program environment or an empty template folder gives an empty path.
    const QString root = ProgEnv ? ProgEnv->TemplateDir() : QString();
    // Backslashes become slashes and only the last component is kept, so "..\\x\\Leihschein.fr3"
    // becomes "Leihschein.fr3"; "." and ".." are rejected. The subfolder is used as given.
    const QString name = QFileInfo(QString(fileName).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
    if (root.isEmpty() || name.isEmpty() || name == QLatin1String("..") || name == QLatin1String("."))
        return QString();
    return QDir(QDir(root).filePath(subfolder)).filePath(name);
}

// ---------------------------------------------------------------------------------------------
// Routines

namespace {

struct RoutineRegistry
{
    QHash<QString, TQVReportRoutines::Routine> routines;
    TQVReportRoutines::PreviewHook preview;
};

RoutineRegistry &routineRegistry()
{
    // Created on first use and shared by every call in the process.
    static RoutineRegistry r;
    return r;
}

} // namespace

void TQVReportRoutines::Register(const QString &routine, Routine fn)
{
    // Registering a name again replaces its routine.
    routineRegistry().routines.insert(routine, std::move(fn));
}

void TQVReportRoutines::Unregister(const QString &routine)
{
    routineRegistry().routines.remove(routine);
}

bool TQVReportRoutines::IsRegistered(const QString &routine)
{
    return routineRegistry().routines.contains(routine);
}

bool TQVReportRoutines::Run(const TQVReportCall &call)
{
    const auto it = routineRegistry().routines.constFind(call.routine);
    // An entry holding an empty function counts as unregistered.
    if (it == routineRegistry().routines.constEnd() || !it.value())
        return false;
    const Routine fn = it.value(); // the routine may change the registry
    fn(call);
    return true;
}

void TQVReportRoutines::SetPreviewHook(PreviewHook hook)
{
    routineRegistry().preview = std::move(hook);
}

const TQVReportRoutines::PreviewHook &TQVReportRoutines::GetPreviewHook()
{
    return routineRegistry().preview;
}

void TQVReportRoutines::RegisterBuiltins()
{
    // The loan slip routine takes the call's number as the user ID and its text as the template
    // name.
    Register(QStringLiteral("PrintLeihschein"),
             [](const TQVReportCall &c) { PrintLeihschein(c.number, c.text); });
    RegisterStockReportRoutines();
    RegisterLendingReportRoutines();
    RegisterAccountReportRoutines();
    RegisterUserTemplateRoutines();
}

// ---------------------------------------------------------------------------------------------
// Preview of a statement

std::unique_ptr<TQVReportSource> OpenPrintStatement(const TQVPrintStatement &st, QString *error)
{
    // Database errors become the error text and a null result; other exceptions are not caught
    // here.
    try {
        kx::db::FbConnection *c = TQVReportSources::Connection();
        if (!c || !c->isConnected())
            throw kx::db::FbError(kx::db::FbErrorKind::NotConnected,
                                  QStringLiteral("Es ist keine Schuldatenbank geöffnet."));
        kx::db::FbQuery q(*c);
        st.ApplyTo(q);
        q.open();
        // The source is built while the query is still open; the query is closed before returning.
        std::unique_ptr<TQVReportSource> rows = TQVReportSource::FromQuery(q);
        q.close();
        return rows;
    } catch (const kx::db::FbError &e) {
        if (error)
            *error = e.message();
        return nullptr;
    }
}

void PreviewReportRows(const QString &caption, const QString &templateFile, TQVReportSource *rows,
                       const QString &resName)
{
    // A set hook replaces the preview window completely.
    if (const auto &hook = TQVReportRoutines::GetPreviewHook()) {
        hook(caption, templateFile, rows, resName);
        return;
    }
    // The window is parentless and modal; execute returns only when it is closed.
    TfrmPreviewFR frm(nullptr);
    frm.execute(caption, templateFile, rows, resName);
}

void ShowPlainMessage(const QString &text)
{
    // The wait info is hidden before the modal box opens.
    HideWaitInfo();
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral(KX_PRODUCT_NAME), text, QMessageBox::Ok,
                    DialogOwnerWindow(nullptr));
    box.exec();
}

void RunPrintQueryPreview(const TQVPrintStatement &st, const QString &caption, const QString &templateFile,
                          const QString &resName)
{
    const QString heading = QStringLiteral("Druckvorschau");
    QString error;
    std::unique_ptr<TQVReportSource> rows = OpenPrintStatement(st, &error);
    if (!rows) {
        // The database message is HTML-escaped before it is shown in the task message.
        ShowTaskMessage(nullptr, heading, error.toHtmlEscaped(), QStringLiteral("W"), QString());
        return;
    }
    // An empty result shows a message instead of opening an empty preview.
    if (rows->rowCount() == 0) {
        ShowTaskMessage(nullptr, heading,
                        QStringLiteral("Es sind keine zur Auswahl passenden Daten vorhanden."),
                        QStringLiteral("W"), QStringLiteral("signal"));
        return;
    }
    PreviewReportRows(caption, templateFile, rows.get(), resName);
}

// ---------------------------------------------------------------------------------------------
// Dispatcher

namespace {

// Group compares the group name; every other test looks at the report name.
enum class Test
{
    Group,
    Exact,
    StartsWith,
    Contains // in the lower-cased name
};

enum class Args
{
    None,
    Name,       // text = the report name
    NameZero,   // text = the report name, number 0
    MinusName,  // number -1, text = the report name
    Minus,      // number -1
    MinusEmpty, // number -1, text empty
    Zero,       // number 0
    Empty,      // text empty
    Bild,       // text "Bild"
};

struct Row
{
    Test test;
    const char *text;
    const char *routine;
    Args args;
};

// Rows are tried in order and the first match wins. So "Leihschein" hits its Exact row before the
// StartsWith rows, and "Leihscheinvordruck nach LMPaket…" comes before the general "Leihschein"
// prefix. Group rows send every report of their group to one routine. "Mein Formular.FR3" reaches
// the ".fr3" row because Contains compares the lower-cased name.
const std::vector<Row> &DispatchTable()
{
    static const std::vector<Row> t = {
        {Test::Group, "Lernmittellisten", "PrintLernmittellisten", Args::NameZero},
        {Test::Group, "Lernmittelbestellung", "PrintBestellschein", Args::MinusName},
        {Test::Exact, "Lernmittelverzeichnis", "PrintLernmittelverzeichnis", Args::Empty},
        {Test::Exact, "Lernmittelverzeichnis (mit Bildern)", "PrintLernmittelverzeichnis", Args::Bild},
        {Test::Exact, "Lernmittelpakete", "PrintLernmittelpakete", Args::Zero},
        {Test::Exact, "Datenblatt Lernmitteltitel", "PrintDatenblattTitel", Args::Minus},
        {Test::Exact, "Datenblatt Lernmittelexemplar", "PrintDatenblattLMExemplar", Args::Minus},
        {Test::Exact, "Schülerliste Teilnehmer an Ausleihe", "PrintTeilnehmerliste", Args::None},
        {Test::Exact, "Bestandsliste", "PrintBestandsliste", Args::None},
        {Test::Exact, "Inventurliste", "PrintInventurliste", Args::None},
        {Test::Exact, "Bestandsübersicht", "PrintBestandsuebersicht", Args::None},
        {Test::Exact, "Zugangsliste", "PrintZugangsliste", Args::None},
        {Test::Exact, "Abgangsliste", "PrintAbgangsliste", Args::None},
        {Test::Exact, "Kontoübersicht", "PrintKontouebersicht", Args::None},
        {Test::Exact, "Kontoauszug", "PrintKontoauszug", Args::None},
        {Test::Exact, "Kontoauszug Schüler", "PrintKontoauszugSchueler", Args::Minus},
        {Test::Exact, "Ausleihen nach Schülern", "PrintAusleihenSchueler", Args::None},
        {Test::Exact, "Ausleihen nach Schülern (Kurzform)", "PrintAusleihenSchuelerKF", Args::None},
        {Test::Exact, "Ausleihen nach Titeln", "PrintAusleihenTitel", Args::Minus},
        {Test::Exact, "Ausleihprotokoll", "PrintAusleihprotokoll", Args::None},
        {Test::Exact, "Ausleihprotokoll nach Schülern", "PrintAusleihprotokollSchueler", Args::Minus},
        {Test::Exact, "Liste verspätete Rückgaben", "PrintVerspaeteteRueckgaben", Args::None},
        {Test::Exact, "Liste Ersatzansprüche", "PrintErsatzansprueche", Args::MinusEmpty},
        {Test::Exact, "Schülerliste Kontodaten Bankeinzug", "PrintTeilnehmerlisteKontodaten", Args::None},
        {Test::Exact, "Schüler-Etiketten Ausleihe 97x42mm (DIN A4 Bogen)", "PrintSchuelerEtikettenAusleihe",
         Args::None},
        {Test::Exact, "Leihschein", "PrintLeihschein", Args::MinusEmpty},
        {Test::Exact, "Leihschein mit Barcode", "PrintLeihscheinBarcode", Args::Minus},
        {Test::Exact, "Leihschein Einzelausleihe", "PrintLeihscheinEinzelausleihe", Args::Minus},
        {Test::Exact, "Leihschein Paketausleihe", "PrintLeihscheinPaketausleihe", Args::Minus},
        {Test::StartsWith, "Leihscheinvordruck nach LMPaket", "PrintLeihscheinvordruckLMPaket", Args::Minus},
        {Test::StartsWith, "Leihschein", "PrintLeihschein", Args::MinusName},
        {Test::StartsWith, "Rückgabebeleg", "PrintLeihschein", Args::MinusName},
        {Test::Exact, "Vorbestellungen - Übersicht", "PrintVorbestellungenUebersicht", Args::None},
        {Test::Exact, "Vorbestellungen - Liste nach Schülern", "PrintVorbestellungenListe", Args::None},
        {Test::Exact, "Vorbestellungen - Gebührenliste nach Klassen", "PrintVorbestellungenKlassenliste",
         Args::None},
        {Test::Exact, "Lernmittelrechnungen nach Vorbestellungen", "PrintLMRechnungVorbestellungen",
         Args::Minus},
        {Test::Exact, "Lernmittelrechnungen Paketausleihe", "PrintLMRechnungPaketausleihe", Args::Minus},
        {Test::Exact, "Gebührenbescheid Paketausleihe", "PrintGebuehrenbescheidPaketausleihe", Args::Minus},
        {Test::Contains, ".fr3", "PrintFormularVorlage", Args::Name},
        {Test::Contains, ".tbv", "PrintBriefVorlage", Args::Name},
    };
    return t;
}

} // namespace

TQVReportCall RouteReportName(const QString &reportName, const QString &groupName)
{
    for (const Row &r : DispatchTable()) {
        // Row texts contain umlauts, so they are read as UTF-8; routine names are ASCII.
        const QString text = QString::fromUtf8(r.text);
        bool match = false;
        switch (r.test) {
        case Test::Group:
            match = groupName == text;
            break;
        case Test::Exact:
            match = reportName == text;
            break;
        case Test::StartsWith:
            match = reportName.startsWith(text);
            break;
        case Test::Contains:
            match = reportName.toLower().contains(text);
            break;
        }
        if (!match)
            continue;
        TQVReportCall c;
        c.routine = QString::fromLatin1(r.routine);
        // Minus, MinusEmpty, Empty and None set nothing, so those calls keep TQVReportCall's
        // default number and text.
        switch (r.args) {
        case Args::None:
            break;
        case Args::Name:
            c.text = reportName;
            break;
        case Args::NameZero:
            c.text = reportName;
            c.number = 0;
            break;
        case Args::MinusName:
            c.text = reportName;
            break;
        case Args::Minus:
        case Args::MinusEmpty:
        case Args::Empty:
            break;
        case Args::Zero:
            c.number = 0;
            break;
        case Args::Bild:
            c.text = QStringLiteral("Bild");
            break;
        }
        return c;
    }
    // No match gives an empty routine, which PrintReportByName ignores without a message.
    return TQVReportCall();
}

void PrintReportByName(const QString &reportName, const QString &groupName, bool preview)
{
    Q_UNUSED(preview);
    // Pending events are processed before the report is routed.
    QCoreApplication::processEvents();
    const TQVReportCall call = RouteReportName(reportName, groupName);
    if (call.routine.isEmpty())
        return;
    // The name matched a row but no routine is registered under it.
    if (!TQVReportRoutines::Run(call))
        ShowNotAvailable(nullptr, reportName);
}

// ---------------------------------------------------------------------------------------------
// Loan slips

TQVPrintStatement LeihscheinStatement(int benutzerID, const TQVPrintScope &scope,
                                      const TQVReportLendingValues &lending)
{
    TQVPrintStatement st;
    st.Add(QStringLiteral("SELECT s.Klasse, s.Geschlecht, s.Name, s.Vorname, s.Klasse, s.Lernmittelpaket, "
                          "s.LMA_Zahlbetrag, s.LMA_Entgelt"));
    st.Add(QStringLiteral(", b.*"));
    st.Add(QStringLiteral(
        ", t.Titel, t.VerlagID, t.Bestellnummer, t.Systematikgruppe, t.Leihdauer, t.Kaufpreis, "
        "t.Verleihpreis"));
    // The loan price is the lending price times the payment percentage: 20.00 * 50 * 0.01 = 10.00.
    st.Add(QStringLiteral(", t.Verleihpreis*s.LMA_Zahlbetrag*0.01 AS Leihpreis"));
    st.Add(BarcodeColumnLine(QStringLiteral("s.ID"), TQVBarcodeKind::Schueler));
    st.Add(BarcodeColumnLine(QStringLiteral("b.ID"), TQVBarcodeKind::Exemplar));
    // one pupil, a class or the marked pupils: from the pupils (AddPupilsFirstFrom)
    const bool fromPupils = benutzerID >= 0 || (benutzerID == -1 && ScopeNamesPupils(scope));
    AddCopiesFrom(st, fromPupils);
    st.Add(QStringLiteral("WHERE (b.Status=:Status)"));
    if (benutzerID >= 0) {
        st.Add(QStringLiteral("AND (s.ID=:BenutzerID)"));
    } else if (benutzerID == -1) {
        switch (scope.kind) {
        case TQVPrintScope::Kind::Pupil:
            st.Add(QStringLiteral("AND (s.ID=:SID)"));
            break;
        case TQVPrintScope::Kind::Class:
            st.Add(QStringLiteral("AND (s.Klasse=:Klasse)"));
            break;
        case TQVPrintScope::Kind::Marked:
            st.Add(QStringLiteral("AND (s.M=:Markiert)"));
            break;
        case TQVPrintScope::Kind::All:
            break;
        }
    }
    // the copy number last: copies of one pupil in the same subject keep one order, whichever
    // way the engine reads them
    st.Add(QStringLiteral("ORDER BY s.Klasse, s.Geschlecht, b.BenutzerID, t.Systematikgruppe, b.ID"));
    // Every parameter is set whichever lines were added; binding drops the ones the SQL does not
    // name.
    st.SetParam(QStringLiteral("Status"), QStringLiteral("L"));
    st.SetParam(QStringLiteral("BenutzerID"), benutzerID);
    st.SetParam(QStringLiteral("SID"), scope.pupilID);
    st.SetParam(QStringLiteral("Klasse"), scope.klasse);
    st.SetParam(QStringLiteral("Markiert"), true);
    SetBarcodePrefixes(st, lending);
    return st;
}

void PrintLeihschein(int benutzerID, const QString &templateName)
{
    // An empty template name means "Leihschein.fr3" in the loan slip folder.
    const QString file =
        TemplateFilePath(TQVFormsFolder::Leihscheine,
                         templateName.isEmpty() ? QStringLiteral("Leihschein.fr3") : templateName);
    TQVPrintScope scope;
    // Only -1 asks for a scope; a given user ID or any other value keeps the default scope.
    if (benutzerID == -1)
        scope = ReadPrintScope(AskPrintScope(QStringLiteral("Klasse auswählen"), QString()));
    const TQVPrintStatement st = LeihscheinStatement(benutzerID, scope, TQVReportSources::LendingValues());
    ReportState().AuswahlTitel = QStringLiteral("Leihschein");
    // "FR3_Leihschein" is the embedded template that the preview uses when the file does not
    // exist.
    RunPrintQueryPreview(st, QStringLiteral("Formular "), file, QStringLiteral("FR3_Leihschein"));
}
