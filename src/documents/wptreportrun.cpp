/*
 * Runs the letter preview over the rows of a report query. The template is loaded into a Document,
 * an optional letterhead replaces its first-page header, and each move to a row (Next, Prior,
 * First or the serial print loop) goes through RowChanged, which loads the pupil and copy data and
 * merges every field into the document. Printing hands the merged document to the print system,
 * one job per letter or all letters in one job. QueryRow wraps the borrowed query as the row
 * source for both the merge fields and the pupil loader.
 */
#include "documents/wptreportrun.h"

#include "firebird/fbquery.h"
#include "domain/progdatadb.h"
#include "domain/qveinstellungen.h"
#include "domain/qvlmpakete.h"
#include "documents/qvwpt.h"
#include "wp/wpformat.h"
#include "wp/wppictures.h"
#include "wp/wpprint.h"
#include "wp/wpunits.h"
#include "pupils/qvschueler.h"
#include "resources/resources.h"
#include "ui/printsystem.h"

#include <QtCore/QFileInfo>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QTextDocumentFragment>
#include <QtPrintSupport/QPrinter>

namespace {

// The current row of the query, for the merge and the pupil record.
class QueryRow : public TQVBrief::Row, public TQVSchuelerRow
{
public:
    // Reads straight from the query on each call, so it follows whatever row the query is on; at
    // eof or when closed, value gives an empty QVariant.
    explicit QueryRow(kx::db::FbQuery *q) : m_q(q) {}
    bool isOpen() const override { return m_q && m_q->isOpen() && !m_q->eof(); }
    bool hasField(const QString &name) const override { return m_q && m_q->isOpen() && m_q->hasField(name); }
    QVariant value(const QString &name) const override { return isOpen() ? m_q->value(name) : QVariant(); }

private:
    kx::db::FbQuery *m_q;
};

} // namespace

TQVWPTReportRun::TQVWPTReportRun(kx::db::FbQuery *dataSet)
    : m_dataSet(dataSet), m_row(std::make_unique<QueryRow>(dataSet))
{
    // The merge reads through m_row, which wraps the same query, so merged values follow the
    // query's current row.
    m_fields.row = m_row.get();
    // the preview paints everything but the printable-area warning of the editor
    m_painter.drawPrintableArea = false;
    // Installed again after every load, because LoadTemplate clears the document.
    WPTInstallTextObjects(m_doc);
    MakePrinter = [] { return std::make_unique<QPrinter>(QPrinter::HighResolution); };
}

TQVWPTReportRun::~TQVWPTReportRun() = default;

QString TQVWPTReportRun::StoredLetterhead()
{
    // Empty unless the own-letterhead setting is on and an options store exists; a missing entry
    // also reads as empty.
    if (!ProgDataDB().EigenerFormularkopf || !OptionsStore)
        return QString();
    return OptionsStore->ReadDBBLB(QStringLiteral("BRIEFKOPF-WPT"), QStringLiteral("Standardkopf"),
                                   QString());
}

// A resource name wins over a file path. A path that is not a file returns true and leaves the
// caption and the cleared document alone.
bool TQVWPTReportRun::LoadTemplate(const QString &aFormular, const QString &aFormularRes, QString *error)
{
    m_doc.clear();
    bool ok = true;
    QString name;
    if (!aFormularRes.isEmpty()) {
        name = aFormularRes;
        const QByteArray bytes =
            ReadResource(QStringLiteral(":/templates/") + aFormularRes + QStringLiteral(".tbv"));
        if (bytes.isEmpty()) {
            ok = false;
            if (error)
                *error =
                    QStringLiteral("Das Formular „%1“ ist im Programm nicht vorhanden.").arg(aFormularRes);
        } else {
            ok = kxwp::LoadDocument(m_doc, bytes, aFormularRes + QStringLiteral(".tbv"),
                                    kxwp::FileFormat::Auto, error);
            // The resource has no file on disk, so the document keeps no file name.
            m_doc.fileName.clear();
        }
    } else if (QFileInfo(aFormular).isFile()) {
        name = QFileInfo(aFormular).fileName();
        ok = kxwp::LoadDocumentFile(m_doc, aFormular, kxwp::FileFormat::Auto, error);
    } else {
        return true; // nothing to show: the caption stays
    }
    // These steps run after both a successful and a failed load, so the caption names the template
    // even when reading failed.
    WPTInstallTextObjects(m_doc);
    applyFirstPageHeader();
    m_caption = QStringLiteral("Textverarbeitung - [") + name + u']';
    m_doc.setModified(false);
    return ok;
}

void TQVWPTReportRun::applyFirstPageHeader()
{
    if (FirstPageHeader.trimmed().isEmpty())
        return;
    kxwp::Document head;
    QString why;
    // a letterhead of older programs cannot be read: the template keeps its header
    if (!kxwp::LoadDocument(head, FirstPageHeader.toUtf8(), QString(), kxwp::FileFormat::Native, &why))
        return;
    if (head.body()->isEmpty() && head.imageNames().isEmpty())
        return;
    // The pictures are copied before the fragment is inserted so the letterhead's text can refer
    // to them.
    m_doc.copyImagesFrom(head);
    QTextDocument *first = m_doc.ensurePart(kxwp::Part::FirstHeader);
    first->clear();
    m_doc.prepare(first);
    first->setDefaultFont(head.body()->defaultFont());
    kxwp::SetDefaultFontFamilyName(first, kxwp::DefaultFontFamilyName(head.body()));
    QTextCursor(first).insertFragment(QTextDocumentFragment(head.body()));
    // the letterhead's pictures outside its text go onto the first page where the letterhead
    // shows them (one anchored in a letterhead paragraph is fixed there)
    const kxwp::PageLayout headLayout(head);
    // A paragraph-anchored picture becomes page-fixed (Paragraph to Page, otherwise PageWrap) at
    // the box the letterhead's layout gives it, with y moved from the letterhead's top margin to
    // this header margin: header margin 700, box top 1500, top margin 1400 gives y = 800.
    // Page-fixed pictures beyond page 1 are dropped; all kept ones land on page 1.
    for (const kxwp::PageObject &o : head.pageObjects) {
        kxwp::PageObject onFirst = o;
        if (kxwp::IsParagraphPlacement(o.placement)) {
            const QRectF box = kxwp::PageObjectRect(headLayout, o, 0);
            if (box.isEmpty())
                continue;
            onFirst.placement = o.placement == kxwp::Placement::Paragraph ? kxwp::Placement::Page : kxwp::Placement::PageWrap;
            onFirst.anchor = -1;
            onFirst.x = qRound(kxwp::LayoutToTwips(box.left()));
            onFirst.y = m_doc.page.headerMargin + qRound(kxwp::LayoutToTwips(box.top())) - head.page.marginTop;
        } else if (o.page > 1) {
            continue;
        }
        onFirst.page = 1;
        m_doc.pageObjects << onFirst;
    }
}

QString TQVWPTReportRun::UnsupportedPictureNotice() const
{
    // Only the first ";"-separated entry of HG is checked: "a;b" checks "a".
    const QString hg = m_doc.variable(QStringLiteral("HG")).split(u';').value(0).trimmed();
    if (hg.isEmpty() || !TQVFormPagePainter::IsUnsupportedPicture(hg))
        return QString();
    return QStringLiteral("Das Hintergrundbild „%1“ ist eine WMF-Datei; WMF-Bilder werden nicht unterstützt.")
        .arg(hg);
}

bool TQVWPTReportRun::KeepsQuery(const QString &sql)
{
    return sql.trimmed().isEmpty() || sql.contains(QStringLiteral("LMPaket="));
}

void TQVWPTReportRun::OpenStatement(const QString &sql, const QVariantMap &params)
{
    // No query, an empty statement or one containing "LMPaket=" leaves the query as prepared by
    // the caller.
    if (!m_dataSet || KeepsQuery(sql))
        return;
    m_dataSet->close();
    m_dataSet->setSql(sql);
    m_dataSet->clearParams();
    const QStringList names = m_dataSet->paramNames();
    // Parameter keys match the statement's names case-insensitively; keys with no match are
    // ignored.
    for (auto it = params.constBegin(); it != params.constEnd(); ++it) {
        for (const QString &n : names) {
            if (n.compare(it.key(), Qt::CaseInsensitive) == 0)
                m_dataSet->setParam(n, it.value());
        }
    }
    // All rows are fetched so recordCount is known for the navigation and the serial loop.
    m_dataSet->open(kx::db::FbFetch::All);
}

bool TQVWPTReportRun::IsOpen() const
{
    return m_dataSet && m_dataSet->isOpen();
}

int TQVWPTReportRun::RecordCount() const
{
    return IsOpen() ? m_dataSet->recordCount() : 0;
}

int TQVWPTReportRun::RecNo() const
{
    return IsOpen() ? m_dataSet->recNo() : 0;
}

void TQVWPTReportRun::RowChanged()
{
    // At eof nothing is loaded, but the fields are still merged. The pupil is loaded from the
    // row's columns, then again by PID when that column exists.
    if (IsOpen() && !m_dataSet->eof()) {
        const QueryRow row(m_dataSet);
        LoadSchuelerFromDataSet(row);
        if (row.hasField(QStringLiteral("PID")))
            LoadSchuelerByID(kx::db::FbValue(row.value(QStringLiteral("PID"))).asInt());
        if (row.hasField(QStringLiteral("LMNr")) && CurrentCopy)
            CurrentCopy->LoadData(kx::db::FbValue(row.value(QStringLiteral("LMNr"))).asInt());
    }
    UpdateDataFields();
}

void TQVWPTReportRun::UpdateDataFields()
{
    kxwp::MergeFields(m_doc, m_fields.Handler());
}

bool TQVWPTReportRun::Next()
{
    // recNo is 0-based: with 3 rows, Next from row 2 returns false; with no rows the bound is -1,
    // so it returns false too.
    if (!IsOpen() || m_dataSet->recNo() >= m_dataSet->recordCount() - 1)
        return false;
    m_dataSet->moveTo(m_dataSet->recNo() + 1);
    RowChanged();
    return true;
}

bool TQVWPTReportRun::Prior()
{
    if (!IsOpen() || m_dataSet->recNo() <= 0)
        return false;
    m_dataSet->moveTo(m_dataSet->recNo() - 1);
    RowChanged();
    return true;
}

void TQVWPTReportRun::First()
{
    if (!IsOpen())
        return;
    m_dataSet->moveTo(0);
    RowChanged();
}

bool TQVWPTReportRun::NavigationVisible() const
{
    return IsOpen() && RecordCount() > 1;
}

bool TQVWPTReportRun::PriorVisible() const
{
    return NavigationVisible() && RecNo() > 0;
}

bool TQVWPTReportRun::NextVisible() const
{
    return NavigationVisible() && RecNo() < RecordCount() - 1;
}

QString TQVWPTReportRun::NameLabel() const
{
    if (!CurrentPupil)
        return QString();
    const TQVSchueler &p = *CurrentPupil;
    return p.Name + QStringLiteral(", ") + p.Vorname + QStringLiteral("  ") + p.Klasse +
           QStringLiteral("  [SID ") + QString::number(p.ID) + u']';
}

QString TQVWPTReportRun::StatusText() const
{
    return QString::number(RecordCount()) + QStringLiteral(" Schüler ausgewählt");
}

namespace {

const QString kLetter = QStringLiteral("Der Brief");
const QString kLetters = QStringLiteral("Der Seriendruck");

// One document in a job of its own through the print system.
bool PrintThroughSystem(kxwp::Document &doc, QPrinter &printer, const kxwp::PageHook &hook, const QString &what,
                        QString *error, int fromPage = 1, int toPage = 0)
{
    TQVPrintSystemJob system(printer);
    // The && chain stops at the first failing step, leaving its reason in error; the print system
    // job is readied before printing and submitted after.
    return system.ready(what, error) &&
           kxwp::PrintDocument(doc, printer, QStringLiteral("QVS Dokument"), hook, error, fromPage, toPage) &&
           system.submit(what, error);
}

} // namespace

bool TQVWPTReportRun::PrintCurrent(QPrinter &printer, QString *error, int fromPage, int toPage)
{
    return PrintThroughSystem(m_doc, printer, PageHook(), kLetter, error, fromPage, toPage);
}

bool TQVWPTReportRun::PrintSerial(bool oneJob, const std::function<void(int, int)> &progress, QString *error)
{
    const int count = RecordCount();
    // Progress counts 1 at the start and i+2 after letter i, of rows+2: with 3 rows it reports 1,
    // 2, 3, 4 of 5.
    const int maximum = count + 2;
    if (progress)
        progress(1, maximum);
    std::unique_ptr<QPrinter> jobPrinter;
    std::unique_ptr<TQVPrintSystemJob> system;
    std::unique_ptr<kxwp::PrintJob> job;
    bool ok = true;
    QString why;
    // With one job a single printer, print-system job and PrintJob span all letters; otherwise
    // each letter gets a fresh printer through PrintThroughSystem.
    if (oneJob) {
        jobPrinter = MakePrinter();
        system = std::make_unique<TQVPrintSystemJob>(*jobPrinter);
        job = std::make_unique<kxwp::PrintJob>(*jobPrinter, QStringLiteral("QVS Formular"));
        ok = system->ready(kLetters, &why);
    }
    m_dataSet->moveTo(0);
    for (int i = 0; i < count && ok; ++i) {
        RowChanged();
        if (job) {
            ok = job->add(m_doc, PageHook(), &why);
        } else {
            std::unique_ptr<QPrinter> p = MakePrinter();
            ok = PrintThroughSystem(m_doc, *p, PageHook(), kLetter, &why);
        }
        // The query moves on only while rows remain, so it never passes the last row; the loop
        // ends at the first failed letter.
        if (i + 1 < count)
            m_dataSet->moveTo(i + 1);
        if (progress)
            progress(i + 2, maximum);
    }
    // the job is ended in every case
    if (job) {
        // A finished job must also be submitted; the first failure's reason stays in why.
        if (ok)
            ok = job->finish(&why) && system->submit(kLetters, &why);
        else
            job->abort();
    }
    // Reloads and merges row 0 so the preview shows the first letter again.
    First();
    if (!ok && error)
        *error = why;
    return ok;
}

void TQVWPTReportRun::Close()
{
    if (m_dataSet)
        m_dataSet->close();
}
