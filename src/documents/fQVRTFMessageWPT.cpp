/*
 * Shows one of the program's information texts read-only in a modal dialog and can print it.
 * InfoTextResource finds the text among the resource files by base name. Load builds the caption,
 * reads and parses the bytes into the dialog's own document and attaches it to the page view.
 * execute calls Load and opens the dialog only when that succeeded. The constructor attaches the
 * same document before anything is loaded, and the destructor detaches it before the form is
 * deleted.
 */
#include "documents/fQVRTFMessageWPT.h"

#include "ui_fQVRTFMessageWPT.h"

#include "documents/qvwpt.h"
#include "domain/qvprog.h"
#include "resources/resources.h"
#include "ui/printsystem.h"
#include "ui/qvmessages.h"
#include "wp/wpformat.h"
#include "wp/wpprint.h"

#include <QtCore/QDirIterator>
#include <QtPrintSupport/QPrinter>

QByteArray InfoTextResource(const QString &resName)
{
    const QString name = resName.trimmed();
    if (name.isEmpty())
        return {};
    QDirIterator it(QStringLiteral(":/texts/info"));
    while (it.hasNext()) {
        const QFileInfo fi(it.next());
        // completeBaseName drops only the last suffix, so "Datei.tbv" matches "datei" and "DATEI";
        // the first match in iteration order wins.
        if (fi.completeBaseName().compare(name, Qt::CaseInsensitive) == 0)
            return ReadResource(fi.filePath());
    }
    return {};
}

TfrmQVRTFMessageWPT::TfrmQVRTFMessageWPT(QWidget *parent) : QDialog(parent), ui(new Ui::TfrmQVRTFMessageWPT)
{
    ui->setupUi(this);
    ui->wpt1->setReadOnly(true);
    ui->wpt1->setDocument(&m_doc);
    ui->wpt1->setZoomMode(kxwp::PageView::ZoomMode::PageWidth);
    m_doc.setShowFieldMarkers(false);
    connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btPrint, &QPushButton::clicked, this, &TfrmQVRTFMessageWPT::PrintClick);
    AskPrinter = [this](QPrinter &printer) { return AskForPrinter(this, printer); };
}

TfrmQVRTFMessageWPT::~TfrmQVRTFMessageWPT()
{
    ui->wpt1->setDocument(nullptr);
    delete ui;
}

bool TfrmQVRTFMessageWPT::Load(const QString &resName, const QString &title)
{
    QString caption = title.isEmpty() ? windowTitle() : title;
    setWindowTitle((ProgEnv ? ProgEnv->PName : QStringLiteral("QVS Kornalis")) + QStringLiteral(" - ") + caption);
    const QByteArray bytes = InfoTextResource(resName);
    QString error;
    if (bytes.isEmpty()
        || !kxwp::LoadDocument(m_doc, bytes, resName + QStringLiteral(".tbv"), kxwp::FileFormat::Auto, &error)) {
        ShowTaskMessage(parentWidget(), QStringLiteral("Hilfe"),
                        QStringLiteral("Der Hilfetext „") + resName + QStringLiteral("“ ist nicht vorhanden."),
                        QStringLiteral("W"));
        return false;
    }
    WPTInstallTextObjects(m_doc);
    ui->wpt1->setDocument(&m_doc);
    return true;
}

bool TfrmQVRTFMessageWPT::execute(const QString &resName, const QString &title)
{
    if (!Load(resName, title))
        return false;
    ui->wpt1->setFocus();
    return exec() == QDialog::Accepted;
}

void TfrmQVRTFMessageWPT::PrintClick()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(windowTitle());
    // A cleared AskPrinter or a cancelled printer dialog ends here without a message.
    if (!AskPrinter || !AskPrinter(printer))
        return;
    const QString what = QStringLiteral("Der Hinweis");
    TQVPrintSystemJob system(printer);
    kxwp::PrintJob job(printer, windowTitle());
    QString error;
    // Each step runs only when the one before it succeeded, so the error shown is the text of the
    // step that failed.
    if (!system.ready(what, &error) || !job.add(m_doc, {}, &error) || !job.finish(&error) ||
        !system.submit(what, &error))
        ShowPrintFailure(this, QStringLiteral("Drucken"), error);
}
