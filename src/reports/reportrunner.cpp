/*
 * Loads a report template from a file or an embedded resource, binds its reserved band and object
 * names to data sources, and runs the report engine into a page sink. Around that sit helper texts
 * and rules for the preview, the PDF file name and the barcode notice. A TQVReportRun is used in
 * the order Load, Bind, then Prepare, Stream or Spool. Bind fills m_sources, m_art, m_master and
 * the overflow lists that Run and callers read. During Run the variable context gets the data, the
 * package detail source and a per-run cache of the data services, and the original services are
 * put back afterwards.
 */
#include "reports/reportrunner.h"

#include "base/qvfile.h"

#include "base/qvtext.h"
#include "domain/qvprog.h"
#include "reports/engine/reportdatasource.h"
#include "reports/engine/reportengine.h"
#include "reports/engine/reportspool.h"
#include "reports/qvreportsource.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <algorithm>

using namespace kxreport;

// An existing regular file wins over the resource name; with neither, the choice stays None. The
// resource path is not checked here: Load tests that it exists. For example, a missing "x.fr3"
// with resName "Liste" gives Resource ":/templates/Liste.fr3".
TQVTemplateChoice ResolveReportTemplate(const QString &fileName, const QString &resName)
{
    TQVTemplateChoice c;
    if (!fileName.isEmpty() && QFileInfo(fileName).isFile()) {
        c.source = TQVTemplateChoice::Source::File;
        c.path = fileName;
    } else if (!resName.isEmpty()) {
        c.source = TQVTemplateChoice::Source::Resource;
        c.path = EmbeddedTemplatePath(resName);
    }
    return c;
}

QString EmbeddedTemplatePath(const QString &resName)
{
    return QStringLiteral(":/templates/") + resName + QStringLiteral(".fr3");
}

// completeBaseName drops only the last suffix: "a.b.fr3" gives "a.b".
QString ReportTemplateName(const QString &fileName)
{
    return QFileInfo(fileName).completeBaseName();
}

// The package titles of the current row: a source whose rows are replaced per package.
class TQVReportRun::DetailSource : public ReportDataSource
{
public:
    // Replacing the rows frees the previous package's source. With no rows held, every forwarding
    // call below reports an empty source at eof.
    void set(std::unique_ptr<TQVReportSource> rows) { m_rows = std::move(rows); }
    int rowCount() const override { return m_rows ? m_rows->rowCount() : 0; }
    bool first() override { return m_rows && m_rows->first(); }
    bool next() override { return m_rows && m_rows->next(); }
    bool eof() const override { return !m_rows || m_rows->eof(); }
    int currentRow() const override { return m_rows ? m_rows->currentRow() : -1; }
    bool seek(int row) override { return m_rows && m_rows->seek(row); }
    QVariant value(const QString &f) const override { return m_rows ? m_rows->value(f) : QVariant(); }
    bool hasField(const QString &f) const override { return m_rows && m_rows->hasField(f); }
    QStringList fieldNames() const override { return m_rows ? m_rows->fieldNames() : QStringList(); }

private:
    std::unique_ptr<TQVReportSource> m_rows;
};

// The look-ups of one run, each asked once per distinct argument.
class TQVReportRun::CachedServices : public IReportDataServices
{
public:
    explicit CachedServices(IReportDataServices *inner) : m_inner(inner) {}
    // A miss stores whatever the inner service returned, an empty text included, so each pupil is
    // asked at most once per run.
    QString LentCopiesText(int pupilID) override
    {
        auto it = m_lent.constFind(pupilID);
        if (it == m_lent.constEnd())
            it = m_lent.insert(pupilID, m_inner->LentCopiesText(pupilID));
        return it.value();
    }
    QString GetLieferantAnschrift(const QString &id) override
    {
        auto it = m_address.constFind(id);
        if (it == m_address.constEnd())
            it = m_address.insert(id, m_inner->GetLieferantAnschrift(id));
        return it.value();
    }
    Money GetKontostand(int konto, const QDate &date) override
    {
        // Account and day form the key, e.g. account 12 with an invalid date gives "12|", because
        // an invalid QDate formats as an empty string.
        const QString key = QString::number(konto) + QLatin1Char('|') + date.toString(Qt::ISODate);
        auto it = m_balance.constFind(key);
        if (it == m_balance.constEnd())
            it = m_balance.insert(key, m_inner->GetKontostand(konto, date));
        return it.value();
    }
    Money GetLMPaketEntgelt(int paket, int prozent) override
    {
        // The package goes into the high 32 bits and the percentage's 32 bits into the low ones;
        // since the shifted value has zero low bits, the XOR acts as an OR. Package 3 with 50 %
        // gives 3·2^32 + 50.
        const qint64 key = (qint64(paket) << 32) ^ quint32(prozent);
        auto it = m_fee.constFind(key);
        if (it == m_fee.constEnd())
            it = m_fee.insert(key, m_inner->GetLMPaketEntgelt(paket, prozent));
        return it.value();
    }
    // Package titles and the class list are not cached; every call reaches the inner service.
    // LoadPackageTitles limits the package queries itself.
    std::unique_ptr<TQVReportSource> LMPaketTiteldaten(int paket) override
    {
        return m_inner->LMPaketTiteldaten(paket);
    }
    QStringList Klassen() override { return m_inner->Klassen(); }

private:
    IReportDataServices *m_inner;
    QHash<int, QString> m_lent;
    QHash<QString, QString> m_address;
    QHash<QString, Money> m_balance;
    QHash<qint64, Money> m_fee;
};

TQVReportRun::TQVReportRun(ReportDataSource *dataSet)
    : m_data(dataSet), m_detail(std::make_unique<DetailSource>()), m_vars(TQVReportVariableContext::Current())
{
}

TQVReportRun::~TQVReportRun() = default;

// m_source takes the choice even when loading fails. On Nothing and on a missing resource an
// earlier m_tmpl stays loaded, while a failed LoadReportTemplate leaves m_tmpl empty; the reason
// goes into *error when one is given.
TQVReportRun::LoadResult TQVReportRun::Load(const QString &fileName, const QString &resName, QString *error)
{
    const TQVTemplateChoice choice = ResolveReportTemplate(fileName, resName);
    m_source = choice.source;
    if (choice.source == TQVTemplateChoice::Source::None)
        return LoadResult::Nothing;
    if (choice.source == TQVTemplateChoice::Source::Resource && !QFile::exists(choice.path)) {
        if (error)
            *error = QStringLiteral("Die eingebettete Formularvorlage „%1“ ist in diesem Programm nicht "
                                    "vorhanden.")
                         .arg(resName);
        return LoadResult::Failed;
    }
    QString err;
    m_tmpl = LoadReportTemplate(choice.path, &err);
    if (!m_tmpl) {
        if (error)
            *error = err;
        return LoadResult::Failed;
    }
    return LoadResult::Loaded;
}

namespace {

enum class Expect
{
    Master,
    Detail,
    GroupHeader,
    Memo,
    Barcode,
    Picture
};

QString ExpectText(Expect e)
{
    switch (e) {
    case Expect::Master:
        return QStringLiteral("ein Stammdatenband (masterData)");
    case Expect::Detail:
        return QStringLiteral("ein Detaildatenband (detailData)");
    case Expect::GroupHeader:
        return QStringLiteral("ein Gruppenkopf (groupHeader)");
    case Expect::Memo:
        return QStringLiteral("ein Textfeld (Text)");
    case Expect::Barcode:
        return QStringLiteral("ein Barcode (Barcode)");
    case Expect::Picture:
        return QStringLiteral("ein Bild (Picture)");
    }
    return QString();
}

// Looks up a reserved name: false when absent; an error when it names a thing of another kind.
bool Lookup(ReportTemplate &t, const QString &name, Expect e, Band **band, ReportObject **obj, QString *error)
{
    // A name may match both a band and an object. When the kind is wrong, the message names the
    // band.
    Band *b = t.findBand(name);
    ReportObject *o = t.findObject(name);
    if (!b && !o)
        return false;
    bool ok = false;
    switch (e) {
    case Expect::Master:
        ok = b && b->type == BandType::MasterData;
        break;
    case Expect::Detail:
        ok = b && b->type == BandType::DetailData;
        break;
    case Expect::GroupHeader:
        ok = b && b->type == BandType::GroupHeader;
        break;
    case Expect::Memo:
        ok = o && o->kind == ObjectKind::Text;
        break;
    case Expect::Barcode:
        ok = o && o->kind == ObjectKind::Barcode;
        break;
    case Expect::Picture:
        ok = o && o->kind == ObjectKind::Picture;
        break;
    }
    if (!ok) {
        if (error)
            *error =
                QStringLiteral("Die Formularvorlage „%1“ kann nicht verwendet werden: „%2“ muss %3 sein.")
                    .arg(QFileInfo(t.sourcePath).fileName().isEmpty() ? t.name
                                                                      : QFileInfo(t.sourcePath).fileName(),
                         b ? b->name : o->name, ExpectText(e));
        // The exception only aborts Bind: Bind catches it and returns false, with the message
        // already written to *error.
        throw std::runtime_error("kind");
    }
    if (band)
        *band = b;
    if (obj)
        *obj = o;
    return true;
}

// A band without its own data set name reads the data set named after the band.
QString DataSetNameOf(const Band &b)
{
    return b.dataSet.isEmpty() ? b.name : b.dataSet;
}

} // namespace

// Resets the results of any earlier Bind, then binds the reserved names. Any reserved name of the
// wrong kind makes Bind return false.
bool TQVReportRun::Bind(QString *error)
{
    if (!m_tmpl)
        return false;
    ReportTemplate &t = *m_tmpl;
    m_art = TFormularArt::faFormular;
    m_master.clear();
    m_packageDetail = false;
    m_sources.clear();
    try {
        struct Rule
        {
            const char *name;
            TFormularArt art;
        };
        // The order matters: the first master band found sets the form kind. So a template with
        // both "Schueler" and "Lernmittel" bands counts as a pupil list.
        static const Rule rules[] = {
            {"Schueler", TFormularArt::faSchuelerListe},
            {"Lernmittel", TFormularArt::faLernMittelliste},
            {"Lernmittelausleihe", TFormularArt::faLernMittelliste},
            {"Lernmitteltitel", TFormularArt::faLernMittelliste},
            {"Buchungen", TFormularArt::faLernMittelliste},
        };
        Band *master = nullptr;
        for (const Rule &r : rules) {
            // An absent name returns false and leaves master null, so the loop tries the next
            // rule.
            if (Lookup(t, QLatin1String(r.name), Expect::Master, &master, nullptr, error)) {
                m_art = r.art;
                break;
            }
        }
        if (master) {
            m_master = master->name;
            const QString ds = DataSetNameOf(*master);
            // Objects with a data field read the report's data set (the bookings band keeps its
            // objects as they are).
            if (master->name.compare(QLatin1String("Buchungen"), Qt::CaseInsensitive) != 0) {
                for (ReportObject &o : master->objects) {
                    if (!o.dataField.isEmpty())
                        o.dataSet = ds;
                }
            }
            // Keys are stored in lower case because Incoming lowers the category before its
            // look-up.
            if (m_data)
                m_sources.insert(ds.toLower(), m_data);
            // For a pupil list whose rows span several classes, when classes are not kept apart,
            // the class group header breaks on "Schueler.LMAnmeldung" instead and the class memo
            // is hidden. RowsOfOneClass walks the data and then puts the cursor back on the first
            // row.
            if (m_art == TFormularArt::faSchuelerListe && !m_vars.context().state.KlassenTrennen &&
                !RowsOfOneClass()) {
                Band *g = nullptr;
                if (Lookup(t, QStringLiteral("GroupHeaderKlasse"), Expect::GroupHeader, &g, nullptr, error))
                    g->condition = QStringLiteral("Schueler.LMAnmeldung");
                ReportObject *memo = nullptr;
                if (Lookup(t, QStringLiteral("MemoKlasse"), Expect::Memo, nullptr, &memo, error))
                    memo->visible = false;
            }
        }
        Band *detail = nullptr;
        // A "Lernmittelpaket" detail band turns on per-package titles. Both its data set and
        // kDetailDataSetName map to m_detail, whose rows LoadPackageTitles swaps during the run.
        if (Lookup(t, QStringLiteral("Lernmittelpaket"), Expect::Detail, &detail, nullptr, error)) {
            m_packageDetail = true;
            const QString ds = DataSetNameOf(*detail);
            for (ReportObject &o : detail->objects) {
                if (!o.dataField.isEmpty())
                    o.dataSet = ds;
            }
            m_sources.insert(ds.toLower(), m_detail.get());
            m_sources.insert(QString::fromLatin1(kDetailDataSetName).toLower(), m_detail.get());
        }
        ReportObject *o = nullptr;
        // The barcodes and the picture read the master data set, whatever data set the template
        // gave them.
        if (Lookup(t, QStringLiteral("BarcodeS"), Expect::Barcode, nullptr, &o, error))
            o->dataSet = QString::fromLatin1(kMasterDataSetName);
        if (Lookup(t, QStringLiteral("BarcodeLM"), Expect::Barcode, nullptr, &o, error))
            o->dataSet = QString::fromLatin1(kMasterDataSetName);
        if (Lookup(t, QStringLiteral("Bild"), Expect::Picture, nullptr, &o, error))
            o->dataSet = QString::fromLatin1(kMasterDataSetName);
    } catch (const std::runtime_error &) {
        // On a wrong kind Bind stops here. m_sources may already be partly filled, and the master
        // mapping and the overflow lists below are not updated.
        return false;
    }
    // The fixed master data set name maps to m_data even when the template has none of the master
    // bands.
    if (m_data)
        m_sources.insert(QString::fromLatin1(kMasterDataSetName).toLower(), m_data);
    // Both lists are computed now from the whole data set; each pass leaves the cursor on the
    // first row.
    m_overflowS = BarcodeOverflow(QStringLiteral("BarcodeS"));
    m_overflowLM = BarcodeOverflow(QStringLiteral("BarcodeLM"));
    return true;
}

// True only when the field exists, at least one row exists and every row has the same Klasse. The
// walk stops at the first differing value: "5a", "5a", "5b" ends at the third row with false.
bool TQVReportRun::RowsOfOneClass() const
{
    const QString field = QStringLiteral("Klasse");
    if (!m_data || !m_data->hasField(field))
        return false;
    bool any = false;
    QString klasse;
    bool one = true;
    for (bool more = m_data->first(); more && !m_data->eof() && one; more = m_data->next()) {
        const QString k = m_data->value(field).toString();
        if (!any)
            klasse = k;
        any = true;
        one = k == klasse;
    }
    m_data->first();
    return any && one;
}

// Reads the field named after the barcode plus "Nr", e.g. "BarcodeSNr". It collects the distinct
// numbers above kMaxBarcodeNumber in ascending order and skips values that do not convert. The
// result is empty when the template has no barcode object of that name or the data lacks the
// field.
QList<qint64> TQVReportRun::BarcodeOverflow(const QString &barcode) const
{
    QList<qint64> numbers;
    const ReportObject *o = m_tmpl ? m_tmpl->findObject(barcode) : nullptr;
    const QString field = barcode + QStringLiteral("Nr");
    if (!o || o->kind != ObjectKind::Barcode || !m_data || !m_data->hasField(field))
        return numbers;
    for (bool more = m_data->first(); more && !m_data->eof(); more = m_data->next()) {
        bool ok = false;
        const qint64 n = m_data->value(field).toLongLong(&ok);
        if (ok && n > kMaxBarcodeNumber && !numbers.contains(n))
            numbers.append(n);
    }
    m_data->first();
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// Run's detail feeder calls this for the "Lernmittelpaket" band. Titles are reloaded only when the
// current row's package differs from the last one loaded, so consecutive rows of one package share
// one query, and m_packageQueries counts the queries. With no field or at eof the package is -1.
// Missing services or a thrown exception leave the detail source empty.
void TQVReportRun::LoadPackageTitles()
{
    int paket = -1;
    if (m_data && m_data->hasField(QStringLiteral("Lernmittelpaket")) && !m_data->eof())
        paket = m_data->value(QStringLiteral("Lernmittelpaket")).toInt();
    if (m_packageLoaded && paket == m_loadedPackage)
        return;
    m_packageLoaded = true;
    m_loadedPackage = paket;
    ++m_packageQueries;
    std::unique_ptr<TQVReportSource> rows;
    if (IReportDataServices *svc = m_vars.context().services) {
        try {
            rows = svc->LMPaketTiteldaten(paket);
        } catch (const std::exception &) {
            rows.reset();
        }
    }
    m_detail->set(std::move(rows));
}

QString TQVReportRun::Incoming(const QString &category, const QString &name) const
{
    // Unknown categories and unknown fields give an empty text rather than an error.
    ReportDataSource *ds = m_sources.value(category.toLower(), nullptr);
    if (!ds || !ds->hasField(name))
        return QString();
    return kxreportvar::FieldValueText(ds->value(name));
}

// Collects all pages into one prepared report. On failure it returns null and Run has already set
// *error.
std::unique_ptr<PreparedReport> TQVReportRun::Prepare(QString *error)
{
    auto rep = std::make_unique<PreparedReport>();
    CollectingPageSink collect(*rep);
    QStringList warnings;
    if (!Run(collect, error, &warnings))
        return nullptr;
    rep->title = m_tmpl->name;
    rep->creator = m_vars.context().pName;
    rep->warnings = warnings;
    return rep;
}

bool TQVReportRun::Stream(PageSink &sink, QString *error, QStringList *warnings)
{
    return Run(sink, error, warnings);
}

// Same as Prepare, but the pages go into the caller's spool, which also gets the title, creator
// and warnings.
bool TQVReportRun::Spool(PageSpool &pages, QString *error)
{
    QStringList warnings;
    if (!Run(pages, error, &warnings))
        return false;
    pages.title = m_tmpl->name;
    pages.creator = m_vars.context().pName;
    pages.warnings = warnings;
    return true;
}

bool TQVReportRun::Run(PageSink &sink, QString *error, QStringList *warnings)
{
    if (!m_tmpl) {
        if (error)
            *error = QStringLiteral("Es ist keine Formularvorlage geladen.");
        return false;
    }
    TQVReportVariableContext &ctx = m_vars.context();
    // The context is filled before the engine starts, so that variables can read the rows, the
    // package titles and fields of other data sets.
    ctx.data = m_data;
    ctx.titles = m_packageDetail ? m_detail.get() : nullptr;
    ctx.incoming = [this](const QString &c, const QString &n) { return Incoming(c, n); };
    IReportDataServices *services = ctx.services;
    // A fresh cache for each run keeps cached balances and texts from outliving it. The caller's
    // services are restored once the engine returns, whether it succeeded or failed.
    if (services) {
        m_cache = std::make_unique<CachedServices>(services);
        ctx.services = m_cache.get();
    }

    // A fresh pupil record for every report.
    if (ctx.pupil)
        ctx.pupil->Clear();
    // Rewinding the data and clearing m_packageLoaded make the first master row load its package
    // titles anew, even when an earlier run ended on the same package.
    if (m_data)
        m_data->first();
    m_packageLoaded = false;

    ReportEngine engine(*m_tmpl);
    for (auto it = m_sources.cbegin(); it != m_sources.cend(); ++it)
        engine.setDataSource(it.key(), it.value());
    engine.setVariableResolver([this](const QString &name) { return m_vars.resolve(name); });
    // masterDs is only read when Bind found a master band, whose name is in m_master.
    const QString masterDs = m_master.isEmpty() ? QString() : DataSetNameOf(*m_tmpl->findBand(m_master));
    engine.setRowHandler([this, masterDs](const QString &dataSet, ReportDataSource &ds) {
        // Only rows of the report's own data set on the master band's data set count. For pupil
        // lists, each such row refills the pupil record.
        if (&ds != m_data || dataSet.compare(masterDs, Qt::CaseInsensitive) != 0)
            return;
        if (m_art == TFormularArt::faSchuelerListe && m_vars.context().pupil)
            m_vars.context().pupil->LoadFromDataSet(ds);
    });
    if (m_packageDetail) {
        engine.setDetailFeeder([this](const QString &band) {
            if (band.compare(QLatin1String("Lernmittelpaket"), Qt::CaseInsensitive) == 0)
                LoadPackageTitles();
        });
    }
    // A valid m_now fixes the time the engine reports; otherwise the engine uses its own.
    if (m_now.isValid())
        engine.setNow(m_now);
    const bool ok = engine.run(sink, error);
    ctx.services = services;
    // Warnings are handed out only after a successful run.
    if (ok && warnings)
        *warnings = engine.warnings();
    return ok;
}

// ---------------------------------------------------------------------------------------------

namespace {

bool &barcodeNoticeShown()
{
    // One flag for the whole process, shared by all runs until ResetBarcodeOverflowNotice.
    static bool shown = false;
    return shown;
}

QString NumberList(const QList<qint64> &numbers)
{
    QStringList parts;
    // At most ten numbers are listed; 12 numbers give ten of them followed by " und 2 weitere".
    for (qsizetype i = 0; i < numbers.size() && i < 10; ++i)
        parts << QString::number(numbers.at(i));
    QString text = parts.join(QStringLiteral(", "));
    if (numbers.size() > 10)
        text += QStringLiteral(" und %1 weitere").arg(numbers.size() - 10);
    return text;
}

} // namespace

// Builds HTML text with one line for pupil IDs and one for copy numbers, each present only when
// its list is not empty. Two empty lists give an empty text.
QString BarcodeOverflowText(const QList<qint64> &pupils, const QList<qint64> &copies)
{
    if (pupils.isEmpty() && copies.isEmpty())
        return QString();
    QString text = QStringLiteral("Barcodes können nur Nummern bis %1 (sechs Stellen) enthalten. Für "
                                  "diese Nummern wird kein Barcode gedruckt, ihre Zeilen stehen trotzdem "
                                  "im Formular:<br>")
                       .arg(kMaxBarcodeNumber);
    if (!pupils.isEmpty())
        text += QStringLiteral("<br>Schüler-ID: <b>%1</b>").arg(NumberList(pupils));
    if (!copies.isEmpty())
        text += QStringLiteral("<br>Lernmittel-Nr.: <b>%1</b>").arg(NumberList(copies));
    text += QStringLiteral("<br><br>Dieser Hinweis erscheint einmal je Programmstart.");
    return text;
}

// Returns true only on the first call since program start or since the last reset, and marks the
// notice as shown.
bool TakeBarcodeOverflowNotice()
{
    if (barcodeNoticeShown())
        return false;
    barcodeNoticeShown() = true;
    return true;
}

void ResetBarcodeOverflowNotice()
{
    barcodeNoticeShown() = false;
}

QString PreviewPageCountText(int pages)
{
    return QLatin1Char(' ') + CountText(pages, QStringLiteral(" Seite"), QStringLiteral(" Seiten"));
}

QString PreviewFormularText(const QString &templateFile)
{
    QString name = templateFile;
    // Both kinds of separator are handled: "dir\sub/a.fr3" gives "a.fr3".
    const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0)
        name = name.mid(cut + 1);
    return QStringLiteral("Formular:  ") + name;
}

QString PreviewWarningsText(const QStringList &warnings)
{
    if (warnings.isEmpty())
        return QString();
    return CountText(int(warnings.size()), QStringLiteral("Hinweis zum Formular"),
                     QStringLiteral("Hinweise zum Formular"));
}

QString PreviewWarningsToolTip(const QStringList &warnings)
{
    return warnings.join(QLatin1Char('\n'));
}

QColor PreviewFrameColor(int pages)
{
    // Exactly one page gives dark blue; any other count, zero included, gives red.
    return pages == 1 ? QColor(Qt::darkBlue) : QColor(Qt::red);
}

bool PreviewCanDeletePage(int pages)
{
    // Deleting is allowed only while more than one page exists, so the last page always remains.
    return pages > 1;
}

QString PdfDefaultFileName(TFormularArt art)
{
    switch (art) {
    case TFormularArt::faSchuelerListe:
        return QStringLiteral("Schuelerliste.pdf");
    case TFormularArt::faLernMittelliste:
        return QStringLiteral("Lernmittelliste.pdf");
    case TFormularArt::faFormular:
        break;
    }
    return QStringLiteral("Formular.pdf");
}

QString PdfProposedFileName(TFormularArt art, const QString &templateFile, const QString &reportName)
{
    // The cleaned template name comes first, then the cleaned report name, then the default for
    // the form kind. So "forms/Liste.fr3" leads to "Liste.pdf" when cleaning leaves "Liste" as it
    // is.
    QString name = templateFile.isEmpty() ? QString() : CleanFileName(ReportTemplateName(templateFile));
    if (name.isEmpty())
        name = CleanFileName(reportName);
    return name.isEmpty() ? PdfDefaultFileName(art) : name + QStringLiteral(".pdf");
}

QString MemoEditorTitle(const QString &objectName)
{
    QString n = objectName;
    // Every occurrence is shortened: "MemoKlasse" becomes "MKlasse".
    n.replace(QStringLiteral("Memo"), QStringLiteral("M"));
    return QStringLiteral("Textfeld:  ") + n;
}

TQVPreviewClick PreviewClickAction(const PreparedItem &item, bool ctrlAlone, bool textEdit)
{
    // A check box always toggles. Text opens the editor only with Ctrl alone or in text-edit mode,
    // and every other item does nothing.
    if (item.kind == PreparedItem::Kind::CheckBox)
        return TQVPreviewClick::ToggleCheckBox;
    if (item.kind == PreparedItem::Kind::Text && (ctrlAlone || textEdit))
        return TQVPreviewClick::EditMemo;
    return TQVPreviewClick::None;
}

QString MemoTextForEditor(const QString &text)
{
    QString t = text;
    // CRLF is replaced first, so a Windows line end becomes one newline rather than two.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}
