/*
 * Supplies the pupil import dialog's fixed data and wiring: the list of sources, the button
 * caption and file filter for each source, a context built from the open school's state, and the
 * file readers that share that context. A source's position in SchuelerImportSources is its
 * number, and the other functions take that number. The context carries callbacks so that readers
 * can map profile labels and ask for a SQLite password only when they need one.
 */
#include "pupils/schuelerimport.h"

#include "domain/qveinstellungen.h"
#include "domain/qvprog.h"
#include "pupils/qvschule.h"
#include "ui/fQVPasswordGetSQLite.h"

const QList<TQVImportSource> &SchuelerImportSources()
{
    // Built once on the first call and returned by reference. Only the last entry, DaNiS at index
    // kSchuelerImportDaNiS, has file set to false.
    static const QList<TQVImportSource> sources{
        {QStringLiteral("QVS Datenaustauschdatei (*.qvsdat; *.ka7dat)"),
         QStringLiteral("Übernahme von Schülerdaten, die aus einem anderen QVS Programm exportiert wurden."), true},
        {QStringLiteral("XML-Datendatei (*.xml)"),
         QStringLiteral("Übernahme von Schülerdaten aus Datendateien im XML-Format.\nHinweise zum Dateiformat finden Sie "
                        "in der Anleitung."),
         true},
        {QStringLiteral("CSV/TXT-Datendatei (*.csv; *.txt)"),
         QStringLiteral("Übernahme von Schülerdaten aus Textdateien im CSV/TXT-Format .\nHinweise zum Dateiformat finden "
                        "Sie in der Anleitung."),
         true},
        {QStringLiteral("dBase IV-Datendatei (*.dbf)"),
         QStringLiteral("Übernahme von Schülerdaten aus Datendateien im DBF-Format.\nHinweise zum Dateiformat finden Sie "
                        "in der Anleitung."),
         true},
        {QStringLiteral("SQLite-Datei (*db; *.sqlite)"),
         QStringLiteral("Übernahme von Schülerdaten aus Datenbanken im SQLite-Format.\nHinweise zum Dateiformat finden Sie "
                        "in der Anleitung."),
         true},
        {QStringLiteral("QVS Pellikdatei (*.qvspk)"),
         QStringLiteral("Übernahme von Schülerdaten aus einer anderen QVS Pellikdatei."), true},
        {QStringLiteral("DaNiS (MySQL-Server)"), QStringLiteral("Übernahme von Schülerdaten aus Schülerverwaltung DaNiS."),
         false},
    };
    return sources;
}

QString SchuelerImportActionCaption(int source)
{
    // Every source except DaNiS selects a file.
    return source == kSchuelerImportDaNiS ? QStringLiteral(" Verbindung herstellen") : QStringLiteral(" Datei auswählen");
}

QStringList SchuelerImportFileFilters()
{
    // Six filters for the six file sources, in source order. Some filters list patterns that the
    // source texts do not mention, such as *.kadat.
    return {QStringLiteral("QVS Datenaustauschdatei (*.qvsdat *.ka7dat *.kadat)"),
            QStringLiteral("XML-Datendatei (*.xml)"),
            QStringLiteral("CSV/TXT-Datendatei (*.txt *.csv)"),
            QStringLiteral("dBase IV-Datei (*.dbf)"),
            QStringLiteral("SQLite-Datei (*.db *.sqlite)"),
            QStringLiteral("QVS Pellik (*.qvspk)")};
}

QString SchuelerImportFileFilter(int source)
{
    // An index that has no filter, such as kSchuelerImportDaNiS (6) or a negative one, falls back
    // to the first filter.
    return SchuelerImportFileFilters().value(source, SchuelerImportFileFilters().constFirst());
}

TQVPupilImportContext CurrentPupilImportContext(bool convertOem)
{
    TQVPupilImportContext c;
    // Without ProgEnv the fixed program name is used; without SchoolData the school forms and the
    // school year stay empty.
    c.programName = ProgEnv ? ProgEnv->PName : QStringLiteral("QVS Kornalis");
    if (SchoolData) {
        c.schulformen = SchoolData->schulformen;
        c.schuljahr = SchoolData->Schuljahr;
    }
    // Maps a profile label to its code in the PROFIL list. When there is no store, or the label
    // has no code, the label itself is returned.
    c.profilCode = [](const QString &label) {
        const QString code = OptionsStore ? OptionsStore->GetNameFromBezeichnung(QStringLiteral("PROFIL"), label) : QString();
        return code.isEmpty() ? label : code;
    };
    c.convertOem = convertOem;
    // Wrapped in a lambda so that the password prompt runs only when a reader calls it for a file.
    c.sqlitePassword = [](const QString &fileName) { return GetSQLitePassword(fileName); };
    return c;
}

TQVImportReaders SchuelerImportReaders(const TQVPupilImportContext &context)
{
    TQVImportReaders readers;
    // Four readers in a fixed order, each built from the same context.
    readers.push_back(std::make_unique<TQVPupilSQLiteReader>(context));
    readers.push_back(std::make_unique<TQVPupilXmlReader>(context));
    readers.push_back(std::make_unique<TQVPupilCsvReader>(context));
    readers.push_back(std::make_unique<TQVPupilDbfReader>(context));
    return readers;
}
