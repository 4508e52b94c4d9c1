#include "documents/wpfielddialogs.h"

#include "documents/formpagepainter.h"
#include "documents/mergefields.h"
#include "wp/wpfields.h"
#include "wp/wppageview.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>
#include <QtGui/QIntValidator>

namespace {

const QString kFeld = QStringLiteral("Feld");

// "Einfügen" (default) and "Schließen" of the tool windows.
QDialogButtonBox *ToolButtons(QDialog *dlg, const std::function<void()> &insert)
{
    auto *box = new QDialogButtonBox(dlg);
    QPushButton *ins = box->addButton(QStringLiteral("Einfügen"), QDialogButtonBox::AcceptRole);
    ins->setObjectName(QStringLiteral("btInsert"));
    ins->setDefault(true);
    QPushButton *close = box->addButton(QStringLiteral("Schließen"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("btClose"));
    close->setAutoDefault(false);
    QObject::connect(ins, &QPushButton::clicked, dlg, insert);
    QObject::connect(close, &QPushButton::clicked, dlg, &QDialog::close);
    return box;
}

// "&OK" and "Abbrechen" of the modal dialogs.
QDialogButtonBox *OkCancel(QDialog *dlg)
{
    auto *box = new QDialogButtonBox(dlg);
    QPushButton *ok = box->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btOK"));
    ok->setDefault(true);
    box->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("btCancel"));
    QObject::connect(box, &QDialogButtonBox::accepted, dlg, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dlg, &QDialog::reject);
    return box;
}

void SetupToolWindow(QDialog *dlg, const QString &name, const QString &caption)
{
    dlg->setObjectName(name);
    dlg->setWindowTitle(caption);
    dlg->setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->setModal(false);
}

QLabel *InfoLabel(QWidget *parent, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setWordWrap(true);
    return l;
}

// After an insertion from outside the view: the caret where the cursor ended, laid out again.
void Inserted(kxwp::PageView *view, const QTextCursor &cursor)
{
    view->relayout();
    view->setTextCursor(cursor);
    view->setFocus();
    emit view->contentsEdited();
}

} // namespace

QString DatenfeldName(const QString &name, const QString &source)
{
    const QString n = name.trimmed();
    if (n.isEmpty())
        return kFeld;
    return n + u'@' + source.trimmed();
}

QString FormularfeldName(const QString &text)
{
    const QString n = text.trimmed();
    return n.isEmpty() ? kFeld : n;
}

const QList<TQVAnkreuzfeldKind> &AnkreuzfeldKinds()
{
    static const QList<TQVAnkreuzfeldKind> kinds = {
        {QStringLiteral("Check-Box"), QStringLiteral("FORMCHECKBOX"), QStringLiteral("_Check#")},
        {QStringLiteral("Ankreuzfeld (Quadrat)"), QStringLiteral("ANKREUZFELD"), QStringLiteral("_QVSAKF")},
        {QStringLiteral("Ankreuzfeld (Kreis)"), QStringLiteral("ANKREUZFELD"), QStringLiteral("_QVSAKFR")},
        {QStringLiteral("X oder Leer"), QStringLiteral("ANKREUZFELD"), QStringLiteral("X# ")},
        {QStringLiteral("1 oder 0"), QStringLiteral("ANKREUZFELD"), QStringLiteral("1#0")},
        {QStringLiteral("[X] oder  [ ]"), QStringLiteral("ANKREUZFELD"), QStringLiteral("[X]#[ ]")},
        {QStringLiteral("[X] oder  [-]"), QStringLiteral("ANKREUZFELD"), QStringLiteral("[X]#[-]")},
        {QStringLiteral("[OK] oder [  ]"), QStringLiteral("ANKREUZFELD"), QStringLiteral("[OK]#[  ]")},
        {QStringLiteral("[1] oder  [0]"), QStringLiteral("ANKREUZFELD"), QStringLiteral("[1]#[0]")},
        {QStringLiteral("Richtig oder Falsch"), QStringLiteral("ANKREUZFELD"), QStringLiteral("Richtig#Falsch")},
        {QStringLiteral("Erfüllt oder Nicht erfüllt"), QStringLiteral("ANKREUZFELD"),
         QStringLiteral("Erfüllt#Nicht erfüllt")},
        {QStringLiteral("+ oder -"), QStringLiteral("ANKREUZFELD"), QStringLiteral("+#-")},
        {QStringLiteral("Plus oder Minus"), QStringLiteral("ANKREUZFELD"), QStringLiteral("Plus#Minus")},
        {QStringLiteral("Gut oder Schlecht"), QStringLiteral("ANKREUZFELD"), QStringLiteral("Gut#Schlecht")},
        {QStringLiteral("AN oder AUS"), QStringLiteral("ANKREUZFELD"), QStringLiteral("AN#AUS")},
    };
    return kinds;
}

QString AnkreuzfeldSource(const TQVAnkreuzfeldKind &kind, const QString &fieldName)
{
    const QString name = fieldName.trimmed();
    return name.isEmpty() ? kind.source : kind.source + u'#' + name;
}

bool InsertDatenfeld(kxwp::PageView *view, const QString &name)
{
    if (!view || view->isReadOnly() || !view->document())
        return false;
    QTextCursor c = view->textCursor();
    kxwp::InsertField(c, name, kxwp::MergeFieldKind());
    Inserted(view, c);
    return true;
}

bool InsertFormularfeld(kxwp::PageView *view, const QString &name)
{
    if (!view || view->isReadOnly() || !view->document())
        return false;
    QTextCursor c = view->textCursor();
    kxwp::InsertField(c, name, kxwp::EditFieldKind());
    Inserted(view, c);
    return true;
}

bool InsertAnkreuzfeld(kxwp::PageView *view, const TQVAnkreuzfeldKind &kind, const QString &fieldName)
{
    if (!view || view->isReadOnly() || !view->document())
        return false;
    QTextCursor c = view->textCursor();
    kxwp::InsertTextObject(c, kind.objectName, QStringLiteral("false"), AnkreuzfeldSource(kind, fieldName));
    Inserted(view, c);
    return true;
}

// ---- data field

TfrmWPDatenfeld::TfrmWPDatenfeld(QWidget *owner, kxwp::PageView *aWPT) : QDialog(owner), m_wpt(aWPT)
{
    SetupToolWindow(this, QStringLiteral("TfrmWPDatenfeld"), QStringLiteral(" Datenfeld einfügen"));
    const QString hint = QStringLiteral("Datenquelle und Feldnamen auswählen\noder Bezeichnung von Hand eintragen");
    cbDatenquelle = new QComboBox(this);
    cbDatenquelle->setObjectName(QStringLiteral("cbDatenquelle"));
    cbDatenquelle->setEditable(true);
    cbDatenquelle->setToolTip(hint);
    cbDatenquelle->addItems(TQVMergeFields::DataSources());
    cbFeldname = new QComboBox(this);
    cbFeldname->setObjectName(QStringLiteral("cbFeldname"));
    cbFeldname->setEditable(true);
    cbFeldname->setToolTip(hint);
    lbFeldname = new QLabel(this);
    lbFeldname->setObjectName(QStringLiteral("lbFeldname"));
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Datenquelle"), cbDatenquelle);
    form->addRow(QStringLiteral("Feldname"), cbFeldname);
    form->addRow(QStringLiteral("Datenfeld"), lbFeldname);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(form);
    lay->addWidget(InfoLabel(this, QStringLiteral("Datenfelder werden automatisch mit Daten vom Programm ausgefüllt")));
    lay->addWidget(ToolButtons(this, [this] { Einfuegen(); }));
    cbDatenquelle->setCurrentText(QStringLiteral("schueler"));
    ListFelder();
    connect(cbDatenquelle, &QComboBox::currentTextChanged, this, [this] { ListFelder(); });
    connect(cbFeldname, &QComboBox::currentTextChanged, this, [this] { showName(); });
}

void TfrmWPDatenfeld::ListFelder()
{
    const QSignalBlocker block(cbFeldname);
    cbFeldname->clear();
    cbFeldname->addItems(TQVMergeFields::DataFieldNames(cbDatenquelle->currentText().trimmed()));
    if (cbFeldname->count() > 0)
        cbFeldname->setCurrentIndex(0);
    else
        cbFeldname->setCurrentText(QString());
    showName();
}

void TfrmWPDatenfeld::showName()
{
    lbFeldname->setText(cbFeldname->currentText() + u'@' + cbDatenquelle->currentText());
}

void TfrmWPDatenfeld::Einfuegen()
{
    InsertDatenfeld(m_wpt, DatenfeldName(cbFeldname->currentText(), cbDatenquelle->currentText()));
}

// ---- form field

TfrmWPFormularfeld::TfrmWPFormularfeld(QWidget *owner, kxwp::PageView *aWPT) : QDialog(owner), m_wpt(aWPT)
{
    SetupToolWindow(this, QStringLiteral("TfrmWPFormularfeld"), QStringLiteral(" Formularfeld einfügen"));
    cbFeldname = new QComboBox(this);
    cbFeldname->setObjectName(QStringLiteral("cbFeldname"));
    cbFeldname->setEditable(true);
    cbFeldname->setToolTip(QStringLiteral("Feldnamen aus Liste auswählen\noder eigenen Feldnamen eingeben"));
    auto *row = new QHBoxLayout;
    row->addWidget(cbFeldname, 1);
    const QString patternHint = QStringLiteral(
        "Text_XX@zeugnis, Note_XX@zeugnis, Fach_XX@zeugnis, Kurs_XX@zeugnis\n(XX = durch Fächerkürzel ersetzen)");
    const std::pair<const char *, const char *> patterns[] = {{"T", "Text_XX@zeugnis"},
                                                              {"N", "Note_XX@zeugnis"},
                                                              {"F", "Fach_XX@zeugnis"},
                                                              {"K", "Kurs_XX@zeugnis"}};
    for (const auto &[caption, pattern] : patterns) {
        auto *b = new QPushButton(QString::fromLatin1(caption), this);
        b->setObjectName(QStringLiteral("bt") + QString::fromLatin1(caption));
        b->setAutoDefault(false);
        b->setMaximumWidth(28);
        b->setToolTip(patternHint);
        const QString text = QString::fromLatin1(pattern);
        connect(b, &QPushButton::clicked, this, [this, text] { cbFeldname->setCurrentText(text); });
        row->addWidget(b);
    }
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(new QLabel(QStringLiteral("Feldname"), this));
    lay->addLayout(row);
    lay->addWidget(InfoLabel(this, QStringLiteral("Formularfelder lassen sich im Formular-Modus direkt am Bildschirm "
                                                  "ausfüllen, falls diese Möglichkeit im jeweiligen Programm "
                                                  "vorgesehen ist.")));
    lay->addWidget(ToolButtons(this, [this] { Einfuegen(); }));
    cbFeldname->setCurrentIndex(-1);
    cbFeldname->setFocus();
}

void TfrmWPFormularfeld::Einfuegen()
{
    InsertFormularfeld(m_wpt, FormularfeldName(cbFeldname->currentText()));
}

// ---- check box

TfrmWPAnkreuzfeld::TfrmWPAnkreuzfeld(QWidget *owner, kxwp::PageView *aWPT) : QDialog(owner), m_wpt(aWPT)
{
    SetupToolWindow(this, QStringLiteral("TfrmWPAnkreuzfeld"), QStringLiteral(" Ankreuzfeld einfügen"));
    cbFormatAKF = new QComboBox(this);
    cbFormatAKF->setObjectName(QStringLiteral("cbFormatAKF"));
    for (const TQVAnkreuzfeldKind &k : AnkreuzfeldKinds())
        cbFormatAKF->addItem(k.caption);
    cbFormatAKF->setCurrentText(QStringLiteral("Ankreuzfeld (Quadrat)"));
    eFeldName = new QLineEdit(this);
    eFeldName->setObjectName(QStringLiteral("eFeldName"));
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Symbol"), cbFormatAKF);
    form->addRow(QStringLiteral("Feldname *"), eFeldName);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(form);
    lay->addWidget(InfoLabel(this, QStringLiteral("Ankreuzfelder können im Text durch Anklicken mit der Maus "
                                                  "umgeschaltet werden.\n\nEin Feldname ist nur erforderlich, falls "
                                                  "das Feld für Auswertungen verwendet wird. Die Größe des Feldes "
                                                  "wird durch die gewählte Schriftgröße festgelegt.")));
    lay->addWidget(ToolButtons(this, [this] { Einfuegen(); }));
}

void TfrmWPAnkreuzfeld::Einfuegen()
{
    const int i = cbFormatAKF->currentIndex();
    if (i < 0 || i >= AnkreuzfeldKinds().size())
        return;
    InsertAnkreuzfeld(m_wpt, AnkreuzfeldKinds().at(i), eFeldName->text());
}

// ---- choice text

TfrmQVWPTHyperlink::TfrmQVWPTHyperlink(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("TfrmQVWPTHyperlink"));
    setWindowTitle(QStringLiteral("Link einfügen"));
    edLinkText = new QLineEdit(this);
    edLinkText->setObjectName(QStringLiteral("edLinkText"));
    edLinkURL = new QLineEdit(this);
    edLinkURL->setObjectName(QStringLiteral("edLinkURL"));
    edLinkURL->setToolTip(QStringLiteral(
        "Auswahltext: Der Text wird zuerst eingefügt; die Auswahl erscheint später beim Anklicken des Textes.\n"
        "Auswahlmöglichkeiten durch Kommas trennen, Einträge mit Leerzeichen in Anführungszeichen setzen,\n"
        "z. B.: gut,befriedigend,\"nicht ausreichend\""));
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Text"), edLinkText);
    form->addRow(QStringLiteral("Link"), edLinkURL);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(form);
    lay->addWidget(OkCancel(this));
    resize(460, sizeHint().height());
}

bool TfrmQVWPTHyperlink::execute()
{
    edLinkText->setFocus();
    return exec() == QDialog::Accepted && !LinkText().isEmpty() && !LinkURL().isEmpty();
}

QString TfrmQVWPTHyperlink::LinkText() const { return edLinkText->text(); }
QString TfrmQVWPTHyperlink::LinkURL() const { return edLinkURL->text(); }

// ---- line and page breaks

TfrmQVWPTAbsatzkontrolle::TfrmQVWPTAbsatzkontrolle(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("TfrmQVWPTAbsatzkontrolle"));
    setWindowTitle(QStringLiteral("Zeilen- und Seitenumbruch"));
    cbAKOrphans = new QCheckBox(QStringLiteral(" Absatzkontrolle"), this);
    cbAKOrphans->setObjectName(QStringLiteral("cbAKOrphans"));
    cbAKKeepN = new QCheckBox(QStringLiteral(" Diesen Absatz nicht vom nächsten Absatz trennen"), this);
    cbAKKeepN->setObjectName(QStringLiteral("cbAKKeepN"));
    cbAKKeep = new QCheckBox(QStringLiteral(" Diesen Absatz zusammenhalten"), this);
    cbAKKeep->setObjectName(QStringLiteral("cbAKKeep"));
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(cbAKOrphans);
    lay->addWidget(cbAKKeepN);
    lay->addWidget(cbAKKeep);
    lay->addWidget(OkCancel(this));
}

bool TfrmQVWPTAbsatzkontrolle::execute(kxwp::Document &doc, QTextCursor &cursor)
{
    const TQVParagraphControl now = WPTReadParagraphControl(doc, cursor);
    cbAKOrphans->setChecked(now.orphans);
    cbAKKeepN->setChecked(now.keepWithNext);
    cbAKKeep->setChecked(now.keepTogether);
    if (exec() != QDialog::Accepted)
        return false;
    WPTApplyParagraphControl(doc, cursor, {cbAKOrphans->isChecked(), cbAKKeepN->isChecked(), cbAKKeep->isChecked()});
    return true;
}

// ---- document variable

TfrmQVWPRTFVariableSet::TfrmQVWPRTFVariableSet(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("TfrmQVWPRTFVariableSet"));
    setWindowTitle(QStringLiteral(" Dokumentvariable einfügen"));
    edName = new QLineEdit(this);
    edName->setObjectName(QStringLiteral("edName"));
    edWert = new QLineEdit(this);
    edWert->setObjectName(QStringLiteral("edWert"));
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Name"), edName);
    form->addRow(QStringLiteral("Wert"), edWert);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(form);
    lay->addWidget(InfoLabel(this, QStringLiteral("Seitenmarken: HG (Hintergrundbild), RM, RM4 (Rahmen), FLZMK "
                                                  "(Falz- und Lochmarken), ADF (Adressfeld), Vorschrift")));
    lay->addWidget(OkCancel(this));
    resize(420, sizeHint().height());
}

bool TfrmQVWPRTFVariableSet::execute()
{
    edName->setFocus();
    return exec() == QDialog::Accepted;
}

// ---- table properties

TfrmQVWPTTabelleneigenschaften::TfrmQVWPTTabelleneigenschaften(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("TfrmQVWPTTabelleneigenschaften"));
    setWindowTitle(QStringLiteral("Tabelleneigenschaften"));
    auto spin = [this](const char *name, const QString &hint) {
        auto *s = new QDoubleSpinBox(this);
        s->setObjectName(QString::fromLatin1(name));
        s->setDecimals(2);
        s->setRange(0, 100);
        s->setSingleStep(0.1);
        s->setLocale(QLocale(QLocale::German, QLocale::Germany));
        s->setToolTip(hint);
        return s;
    };
    auto combo = [this](const char *name, const QStringList &items) {
        auto *c = new QComboBox(this);
        c->setObjectName(QString::fromLatin1(name));
        c->addItems(items);
        return c;
    };
    eRowHeight = spin("eRowHeight", QStringLiteral("Zeilenhöhe der markierten Zeile(n)"));
    cbRowheightFormat = combo("cbRowheightFormat", {QStringLiteral("mindestens"), QStringLiteral("genau")});
    eCellWidth = spin("eCellWidth", QStringLiteral("Breite der markierten Spalte(n)"));
    cbVertAlign = combo("cbVertAlign", {QStringLiteral("oben"), QStringLiteral("zentriert"), QStringLiteral("unten")});
    eTableWidth = spin("eTableWidth", QStringLiteral("Breite der Tabelle"));
    cbTableAlign = combo("cbTableAlign", {QStringLiteral("links"), QStringLiteral("zentriert"), QStringLiteral("rechts")});
    auto group = [this](const QString &title, const QList<std::pair<QString, QWidget *>> &rows) {
        auto *g = new QGroupBox(title, this);
        auto *f = new QFormLayout(g);
        for (const auto &[label, w] : rows)
            f->addRow(label, w);
        return g;
    };
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(group(QStringLiteral("Zeilen "), {{QStringLiteral("Zeilenhöhe (cm)"), eRowHeight},
                                                     {QString(), cbRowheightFormat}}));
    lay->addWidget(group(QStringLiteral("Spalten "), {{QStringLiteral("Spaltenbreite (cm)"), eCellWidth},
                                                      {QStringLiteral("Vertikale Ausrichtung"), cbVertAlign}}));
    lay->addWidget(group(QStringLiteral("Tabelle "), {{QStringLiteral("Tabellenbreite (cm)"), eTableWidth},
                                                      {QStringLiteral("Ausrichtung"), cbTableAlign}}));
    lay->addWidget(OkCancel(this));
}

bool TfrmQVWPTTabelleneigenschaften::execute(QTextCursor &cursor)
{
    TQVTableProperties p = WPTReadTableProperties(cursor);
    eRowHeight->setValue(p.rowHeight);
    cbRowheightFormat->setCurrentIndex(p.exactHeight ? 1 : 0);
    eCellWidth->setValue(p.cellWidth);
    cbVertAlign->setCurrentIndex(p.vertAlign);
    eTableWidth->setValue(p.tableWidth);
    cbTableAlign->setCurrentIndex(p.tableAlign);
    eRowHeight->setEnabled(p.inRow);
    cbRowheightFormat->setEnabled(p.inRow);
    eCellWidth->setEnabled(p.inCell);
    cbVertAlign->setEnabled(p.inCell);
    eTableWidth->setEnabled(p.inTable);
    cbTableAlign->setEnabled(p.inTable);
    if (exec() != QDialog::Accepted || !p.inTable)
        return false;
    p.rowHeight = eRowHeight->value();
    p.exactHeight = cbRowheightFormat->currentIndex() == 1;
    p.cellWidth = eCellWidth->value();
    p.vertAlign = cbVertAlign->currentIndex();
    p.tableWidth = eTableWidth->value();
    p.tableAlign = cbTableAlign->currentIndex();
    p.onlyCell = resizeOneCell;
    WPTApplyTableProperties(cursor, p);
    return true;
}

// ---- form background

QStringList WatermarkPictures(const QString &documentFolder, const QString &imageFolder)
{
    QStringList out{QStringLiteral("<kein>")};
    for (const QString &folder : {documentFolder, imageFolder}) {
        const QDir dir(folder.isEmpty() ? QDir::currentPath() : folder);
        for (const char *pattern : {"*.bmp", "*.wmf", "*.jpg"})
            out << dir.entryList({QString::fromLatin1(pattern)}, QDir::Files, QDir::Unsorted);
    }
    return out;
}

TfrmQVWPTWatermark::TfrmQVWPTWatermark(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("TfrmQVWPTWatermark"));
    setWindowTitle(QStringLiteral(" Formularhintergrund"));
    auto edit = [this](const char *name, const QString &hint) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setToolTip(hint);
        e->setValidator(new QIntValidator(-100000, 100000, e));
        return e;
    };
    eWasserzeichenFile = new QComboBox(this);
    eWasserzeichenFile->setObjectName(QStringLiteral("eWasserzeichenFile"));
    eWasserzeichenFile->setToolTip(QStringLiteral("Grafikdatei für Hintergrundbild auswählen"));
    eWasserzeichenX = edit("eWasserzeichenX", QStringLiteral("X = Abstand vom linken Seitenrand (1/10mm)"));
    eWasserzeichenY = edit("eWasserzeichenY", QStringLiteral("Y = Abstand vom oberen Seitenrand in 1/10mm"));
    eWasserzeichenB = edit("eWasserzeichenB", QStringLiteral("B = Breite in 1/10mm"));
    eWasserzeichenH = edit("eWasserzeichenH", QStringLiteral("H = Höhe in 1/10mm"));
    eRandL = edit("eRandL", QStringLiteral("Abstand vom linken Seitenrand in 1/10mm"));
    eRandO = edit("eRandO", QStringLiteral("Abstand vom oberen Seitenrand in 1/10mm"));
    eRandR = edit("eRandR", QStringLiteral("Abstand vom rechten Seitenrand in 1/10mm"));
    eRandU = edit("eRandU", QStringLiteral("Abstand vom unteren Seitenrand in 1/10mm"));
    auto *pic = new QGroupBox(QStringLiteral("Hintergrundbild (Wasserzeichen) "), this);
    auto *pf = new QFormLayout(pic);
    pf->addRow(QStringLiteral("Bild"), eWasserzeichenFile);
    pf->addRow(QStringLiteral("X"), eWasserzeichenX);
    pf->addRow(QStringLiteral("Y"), eWasserzeichenY);
    pf->addRow(QStringLiteral("B"), eWasserzeichenB);
    pf->addRow(QStringLiteral("H"), eWasserzeichenH);
    auto *frame = new QGroupBox(QStringLiteral("Seitenrahmen "), this);
    auto *ff = new QFormLayout(frame);
    ff->addRow(QStringLiteral("links"), eRandL);
    ff->addRow(QStringLiteral("oben"), eRandO);
    ff->addRow(QStringLiteral("rechts"), eRandR);
    ff->addRow(QStringLiteral("unten"), eRandU);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(pic);
    lay->addWidget(frame);
    lay->addWidget(OkCancel(this));
}

bool TfrmQVWPTWatermark::Execute(kxwp::Document &doc, const QString &aImageDir)
{
    const QString docFolder = doc.fileName.isEmpty() ? QString() : QFileInfo(doc.fileName).absolutePath();
    eWasserzeichenFile->clear();
    eWasserzeichenFile->addItems(WatermarkPictures(docFolder, aImageDir));
    const QString hg = WPTGetRTFVariable(doc, QStringLiteral("HG"));
    const QString picture = hg.section(u';', 0, 0).trimmed();
    const int at = picture.isEmpty() ? -1 : eWasserzeichenFile->findText(picture);
    eWasserzeichenFile->setCurrentIndex(at > 0 ? at : 0);
    QLineEdit *hgEdits[] = {eWasserzeichenX, eWasserzeichenY, eWasserzeichenB, eWasserzeichenH};
    for (int i = 0; i < 4; ++i)
        hgEdits[i]->setText(QString::number(TQVFormPagePainter::IntPart(hg, i + 1)));
    const QString rm4 = WPTGetRTFVariable(doc, QStringLiteral("RM4"));
    QLineEdit *rmEdits[] = {eRandL, eRandO, eRandR, eRandU};
    for (int i = 0; i < 4; ++i)
        rmEdits[i]->setText(QString::number(TQVFormPagePainter::IntPart(rm4, i)));
    if (exec() != QDialog::Accepted)
        return false;
    auto num = [](QLineEdit *e) { return e->text().trimmed().toInt(); };
    if (eWasserzeichenFile->currentIndex() <= 0) {
        WPTSetRTFVariable(doc, QStringLiteral("HG"), QString());
    } else {
        WPTSetRTFVariable(doc, QStringLiteral("HG"),
                          eWasserzeichenFile->currentText().trimmed() + u';' + QString::number(num(eWasserzeichenX)) +
                              u';' + QString::number(num(eWasserzeichenY)) + u';' +
                              QString::number(num(eWasserzeichenB)) + u';' + QString::number(num(eWasserzeichenH)));
    }
    const int l = num(eRandL), t = num(eRandO), r = num(eRandR), b = num(eRandU);
    WPTSetRTFVariable(doc, QStringLiteral("RM4"),
                      l <= 0 || t <= 0 || r <= 0 || b <= 0
                          ? QString()
                          : QString::number(l) + u';' + QString::number(t) + u';' + QString::number(r) + u';' +
                                QString::number(b));
    return true;
}
