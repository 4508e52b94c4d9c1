/*
 * Collects serial numbers for one title in a TQVSerialList and hands them to the stock-addition
 * window that was passed in. Numbers come from the line edit, where Return adds the text and
 * clears the field, or from a text file picked after a question. After every change, showList
 * copies the list into the list box and the count label, and enables the take-over button only
 * when entries exist. Only a reference to TfrmBestandZugang is kept, so that window must outlive
 * this dialog.
 */
#include "catalog/fBestandZugangSNR.h"

#include "catalog/fBestandZugang.h"
#include "base/qvfile.h"
#include "ui/qvmessages.h"
#include "ui_fBestandZugangSNR.h"

#include <QtCore/QFileInfo>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QFileDialog>

TfrmBestandZugangSNR::TfrmBestandZugangSNR(TfrmBestandZugang &zugang, QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfrmBestandZugangSNR>()), m_zugang(zugang)
{
    m_ui->setupUi(this);
    connect(m_ui->eSNR, &QLineEdit::returnPressed, this, [this] {
        addTyped(m_ui->eSNR->text());
        m_ui->eSNR->clear();
    });
    connect(m_ui->btDatei, &QToolButton::clicked, this, &TfrmBestandZugangSNR::chooseFile);
    connect(m_ui->btListeLoeschen, &QToolButton::clicked, this, [this] {
        m_list.clear();
        showList();
    });
    connect(m_ui->btAufnehmen, &QPushButton::clicked, this, &TfrmBestandZugangSNR::aufnehmen);
    connect(m_ui->btAbbrechen, &QPushButton::clicked, this, &QDialog::reject);
    showList();
}

TfrmBestandZugangSNR::~TfrmBestandZugangSNR() = default;

bool TfrmBestandZugangSNR::Execute(int, const QString &aTitel)
{
    // The title is only shown, and focus goes straight to the number field so typing or scanning
    // can start at once. The result is true only when the dialog was accepted, which the shown
    // code does only in aufnehmen.
    m_ui->lbTitel->setText(aTitel);
    m_ui->eSNR->setFocus();
    return exec() == QDialog::Accepted;
}

bool TfrmBestandZugangSNR::addTyped(const QString &text)
{
    // The list decides whether the text is taken. The display is refreshed in both cases and the
    // list's answer is passed on.
    const bool added = m_list.addTyped(text);
    showList();
    return added;
}

bool TfrmBestandZugangSNR::loadFile(const QString &path)
{
    QString error;
    // On failure the list's error text is HTML-escaped, because the message is rich text with
    // <br>. The remembered folder is then left unchanged.
    if (!m_list.loadFile(path, &error)) {
        ShowTaskMessage(this, QStringLiteral("Lernmittelzugang"),
                        QStringLiteral("Die Datei konnte nicht gelesen werden.<br><br>%1").arg(error.toHtmlEscaped()),
                        QStringLiteral("W"));
        return false;
    }
    // The folder of the last file that was read becomes the start folder of the next file dialog.
    m_lastDir = QFileInfo(path).absolutePath();
    showList();
    return true;
}

void TfrmBestandZugangSNR::chooseFile()
{
    // 1 is the first button, "Liste einlesen"; any other answer ends here without a file dialog.
    if (AskTaskChoice(this, QStringLiteral("Lernmittelzugang"),
                      QStringLiteral("Möchten Sie die Liste der Nummern aus einer CSV-/TXT-Datei einlesen?<br><br>"
                                     "(Jede Zeile der Datei muss eine Nummer enthalten)"),
                      QStringLiteral("Liste einlesen"), QStringLiteral("Abbrechen"))
        != 1)
        return;
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Datendatei auswählen"),
                                                      m_lastDir.isEmpty() ? GetFileDialogDir() : m_lastDir,
                                                      QStringLiteral("CSV/TXT-Datendatei (*.txt *.csv)"));
    if (!path.isEmpty())
        loadFile(path);
}

void TfrmBestandZugangSNR::aufnehmen()
{
    // An empty list does nothing and the dialog stays open.
    if (m_list.entries().isEmpty())
        return;
    m_zugang.ZugangSNR(m_list.entries());
    // The list is emptied before accept, so the dialog holds no old entries if it is run again.
    m_list.clear();
    showList();
    accept();
}

void TfrmBestandZugangSNR::showList()
{
    m_ui->lbNummern->clear();
    m_ui->lbNummern->addItems(m_list.entries());
    m_ui->lbAnzahl->setText(m_list.countText());
    m_ui->btAufnehmen->setEnabled(!m_list.entries().isEmpty());
}

void TfrmBestandZugangSNR::keyPressEvent(QKeyEvent *event)
{
    // QLineEdit passes Return on after emitting returnPressed, and QDialog would then press its
    // default button; swallowing the key here leaves Return to the number field alone.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return; // Enter adds a number, it never closes the dialog
    QDialog::keyPressEvent(event);
}
