// The report variables of the categories "Schueler" and "Schule" answer from the program's pupil
// and school records once these are created and registered.

#include "app/recordsources.h"
#include "domain/data.h"
#include "domain/qveinstellungen.h"
#include "firebird/fbconnection.h"
#include "pupils/qvschueler.h"
#include "pupils/qvschule.h"
#include "reports/engine/reportdatasource.h"
#include "reports/reportsources.h"
#include "reports/reportvariables.h"
#include "support_school.h"

#include <QtTest/QTest>

// Tests that the report variables answer from the program's pupil and school records, including
// school fields reached through other categories such as "Leihschein" and "Auswahl". init creates
// and registers fresh record globals before each test, and cleanup frees them and resets the
// report sources afterwards. Each test fills the records in one of three ways: by setting fields
// directly, by loading a data-source row, or by running the data module's school-loading hook on a
// real database. It then reads the answers back through resolve().
class TestRecordVariables : public QObject
{
    Q_OBJECT

    QString resolve(const QString &variable)
    {
        TQVReportVariables vars(TQVReportVariableContext::Current());
        const std::optional<kxreport::Value> v = vars.resolve(variable);
        // An unanswered variable becomes "<unbeantwortet>", so it can be told apart from one that
        // answers with empty text.
        return v ? v->toText() : QStringLiteral("<unbeantwortet>");
    }

private slots:
    void init() { CreateRecordGlobals(); }
    void cleanup()
    {
        FreeRecordGlobals();
        // Resetting every report source after freeing keeps a registration made in one test out of
        // the next.
        TQVReportSources::ResetAll();
    }

    void variablesAnswerFromTheRecords_data()
    {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("expected");
        QTest::newRow("pupil placeholder") << "Schueler.NameVorname"
                                           << "Albers, Anna";
        QTest::newRow("pupil, several lines")
            << "Schueler.PostanschriftEB"
            << "An die Erziehungsberechtigten von\nAnna Albers\n29221 Celle";
        // Expecting "" rather than "<unbeantwortet>" shows that the pupil category answers unknown
        // names with empty text.
        QTest::newRow("pupil, unknown name") << "Schueler.Unbekannt"
                                             << "";
        QTest::newRow("school placeholder") << "Schule.PLZOrt"
                                            << "29221 Celle";
        // "SCHULNAME" still answers from schulname1, so variable names match regardless of case.
        QTest::newRow("school, any case") << "Schule.SCHULNAME"
                                          << "Grundschule Am Wall";
        // The stamp joins the school name and "PLZ Ort" with "\r\n", while the pupil's postal
        // address uses "\n".
        QTest::newRow("school fields of the variables") << "Leihschein.Schulstempel"
                                                        << "Grundschule Am Wall\r\n29221 Celle";
        QTest::newRow("school year of the variables") << "Auswahl.Schuljahr"
                                                      << "2024/2025";
    }

    void variablesAnswerFromTheRecords()
    {
        QFETCH(QString, variable);
        QFETCH(QString, expected);
        QVERIFY(TQVReportSources::Pupil());
        QVERIFY(TQVReportSources::School());
        CurrentPupil->Clear();
        CurrentPupil->Name = QStringLiteral("Albers");
        CurrentPupil->Vorname = QStringLiteral("Anna");
        CurrentPupil->PLZ = QStringLiteral("29221");
        CurrentPupil->Ort = QStringLiteral("Celle");
        SchoolData->schulname1 = QStringLiteral("Grundschule Am Wall");
        SchoolData->plz = QStringLiteral("29221");
        SchoolData->ort = QStringLiteral("Celle");
        SchoolData->Schuljahr = QStringLiteral("2024/2025");
        QCOMPARE(resolve(variable), expected);
    }

    // The runner loads the pupil record from each row of a pupil list.
    void pupilListRowsLoadTheRecord()
    {
        kxreport::MemoryDataSource rows(
            {QStringLiteral("ID"), QStringLiteral("Name"), QStringLiteral("Vorname"), QStringLiteral("SNR")});
        rows.addRow({42, QStringLiteral("Conrad"), QStringLiteral("Clara"), QString()});
        // The source is moved onto its only row before the record loads, since the row's values
        // are needed for the load.
        QVERIFY(rows.first());
        TQVReportSources::Pupil()->LoadFromDataSet(rows);
        QCOMPARE(resolve(QStringLiteral("Schueler.NameVN")), QStringLiteral("Conrad, C."));
        // The SNR column is empty here, yet the variable answers "42", the row's ID.
        QCOMPARE(resolve(QStringLiteral("Schueler.SNR")), QStringLiteral("42"));
        TQVReportSources::Pupil()->Clear();
        // After Clear the variable still answers, but with empty text.
        QCOMPARE(resolve(QStringLiteral("Schueler.NameVN")), QString());
    }

    // The data module's step "Schuldaten laden" fills the school record from the opened school.
    void openingASchoolLoadsTheSchoolRecord()
    {
        kx::db::FbConnection db;
        kxschooltest::createSchool(db, QStringLiteral("records"));
        TQVOptions store;
        store.Setup([&db] { return &db; });
        // The open check always reports an open database, so the store reads and writes the test
        // school directly.
        store.DBOpenCheck = [] { return true; };
        OptionsStore = &store;
        store.WriteDBString(QStringLiteral("Schule"), QStringLiteral("Schulname1"),
                            QStringLiteral("IGS Celle"));
        store.WriteDBString(QStringLiteral("Schule"), QStringLiteral("Schuljahr"),
                            QStringLiteral("2023/2024"));

        TdmData dm;
        ConnectSchuldaten(dm);
        QVERIFY(dm.Hooks.LoadSchuldaten);
        dm.Hooks.LoadSchuldaten();
        // The store is local, so the global pointer is cleared before the store is destroyed.
        OptionsStore = nullptr;

        QCOMPARE(PupilTableName(), QStringLiteral("Benutzer"));
        QCOMPARE(resolve(QStringLiteral("Schule.Schulname")), QStringLiteral("IGS Celle"));
        QCOMPARE(resolve(QStringLiteral("Auswahl.Schuljahr")), QStringLiteral("2023/2024"));
        // The test never writes "NI", yet the loaded school record answers with it.
        QCOMPARE(resolve(QStringLiteral("Schule.Bundesland")), QStringLiteral("NI"));
    }

    void freeingUnregisters()
    {
        // cleanup calls FreeRecordGlobals again after this test, so freeing must tolerate a second
        // call.
        FreeRecordGlobals();
        QVERIFY(!TQVReportSources::Pupil());
        QVERIFY(!TQVReportSources::School());
        QVERIFY(!CurrentPupil);
        QVERIFY(!SchoolData);
    }
};

QTEST_MAIN(TestRecordVariables)
#include "tst_recordvariables.moc"
