/*
 * Creates and frees the global school, pupil and report-card records and links them to the report
 * sources through two adapters kept in function-local statics. CreateRecordGlobals makes whichever
 * records are missing, builds fresh adapters and registers them; FreeRecordGlobals unregisters
 * them only while still registered, frees the adapters and then the records. The lending values
 * and the data module's hooks are also connected here.
 */
#include "app/recordsources.h"

#include "domain/data.h"
#include "domain/qvkornalis.h"
#include "domain/qvprog.h"
#include "pupils/qvschueler.h"
#include "pupils/qvschule.h"
#include "pupils/qvzeugnis.h"
#include "reports/engine/reportdatasource.h"
#include "reports/reportsources.h"

#include <memory>

namespace {

// A row of a report's data set as the pupil loader reads it.
class ReportRow : public TQVSchuelerRow
{
public:
    // Holds only a reference, so a ReportRow must not outlive its data source.
    explicit ReportRow(const kxreport::ReportDataSource &ds) : m_ds(ds) {}
    bool hasField(const QString &name) const override { return m_ds.hasField(name); }
    QVariant value(const QString &name) const override { return m_ds.value(name); }

private:
    const kxreport::ReportDataSource &m_ds;
};

class PupilAdapter : public IReportPupilRecord
{
public:
    // Without a current pupil the old text is returned unchanged.
    QString GetFieldText(const QString &fieldName, const QString &oldText, const QString &lineBreak) override
    {
        return CurrentPupil ? CurrentPupil->GetFieldText(fieldName, oldText, lineBreak) : oldText;
    }
    void Clear() override
    {
        if (CurrentPupil)
            CurrentPupil->Clear();
    }
    void LoadFromDataSet(const kxreport::ReportDataSource &row) override
    {
        // The wrapper is a temporary that lives only for this call.
        LoadSchuelerFromDataSet(ReportRow(row));
    }
};

class SchoolAdapter : public IReportSchoolRecord
{
public:
    QString GetFieldText(const QString &fieldName, const QString &oldText, const QString &lineBreak) override
    {
        return SchoolData ? SchoolData->GetFieldText(fieldName, oldText, lineBreak) : oldText;
    }
    // Without a school record all fields stay default-constructed; the first name line comes from
    // PrintedName, not from a stored field.
    TQVReportSchoolFields Fields() const override
    {
        TQVReportSchoolFields f;
        if (!SchoolData)
            return f;
        f.schulname1 = SchoolData->PrintedName();
        f.schulname2 = SchoolData->schulname2;
        f.strasse = SchoolData->strasse;
        f.plz = SchoolData->plz;
        f.ort = SchoolData->ort;
        f.Schuljahr = SchoolData->Schuljahr;
        f.Halbjahr = SchoolData->Halbjahr;
        return f;
    }
};

// The adapters live in function-local statics, so Create and Free reach the same objects.
std::unique_ptr<PupilAdapter> &pupilAdapter()
{
    static std::unique_ptr<PupilAdapter> a;
    return a;
}

std::unique_ptr<SchoolAdapter> &schoolAdapter()
{
    static std::unique_ptr<SchoolAdapter> a;
    return a;
}

} // namespace

void CreateRecordGlobals()
{
    // Only missing records are created, so a second call keeps the existing records but replaces
    // both adapters.
    if (!GradeFormat)
        GradeFormat = new TQVZeugnisnoten();
    if (!CurrentCertificate)
        CurrentCertificate = new TQVZeugnis();
    if (!SchoolData)
        SchoolData = new TQVSchule();
    if (!CurrentPupil)
        CurrentPupil = new TQVSchueler();
    pupilAdapter() = std::make_unique<PupilAdapter>();
    schoolAdapter() = std::make_unique<SchoolAdapter>();
    TQVReportSources::SetPupil(pupilAdapter().get());
    TQVReportSources::SetSchool(schoolAdapter().get());
}

void FreeRecordGlobals()
{
    // The report sources are cleared only when they still hold these adapters; any other
    // registration stays.
    if (TQVReportSources::Pupil() == pupilAdapter().get())
        TQVReportSources::SetPupil(nullptr);
    if (TQVReportSources::School() == schoolAdapter().get())
        TQVReportSources::SetSchool(nullptr);
    // The adapters go before the records they read.
    pupilAdapter().reset();
    schoolAdapter().reset();
    delete CurrentPupil;
    CurrentPupil = nullptr;
    delete SchoolData;
    SchoolData = nullptr;
    delete CurrentCertificate;
    CurrentCertificate = nullptr;
    delete GradeFormat;
    GradeFormat = nullptr;
}

void ConnectReportLendingValues()
{
    // The provider reads LendingParams each time a report asks; without it the values are the
    // defaults for today.
    TQVReportSources::SetLendingValuesProvider([] {
        return LendingParams ? TQVReportLendingValues::From(*LendingParams)
                             : TQVReportLendingValues::Defaults(QDate::currentDate());
    });
}

void ConnectSchuldaten(TdmData &dm)
{
    // The hook holds dm by reference, so it must not run after dm is destroyed.
    dm.Hooks.LoadSchuldaten = [&dm]() {
        InitSchuldatenDB();
        // A database that never held school data takes over the "schule.ini" of its folder.
        const bool named = ProgEnv && !(ProgEnv->FDataBase.isEmpty() && ProgEnv->FAFileName.isEmpty());
        LoadSchuldaten(named ? dm.DBDir() : QString());
    };
    // An empty text when there is no school record.
    dm.Hooks.Gruppenbezeichnung = [] { return SchoolData ? SchoolData->Gruppenbezeichnung : QString(); };
}
