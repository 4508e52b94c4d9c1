#include "documents/wpeditdialogs.h"

#include "ui/qvmessages.h"
#include "documents/formpagepainter.h"
#include "wp/wpunits.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtGui/QImageReader>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QFontDialog>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QVBoxLayout>

using kxwp::CmToLayout;
using kxwp::LayoutToCm;

namespace {

constexpr qint64 kMaxPictureFile = 16LL * 1024 * 1024;

QDoubleSpinBox *CmBox(double value, double min = -20, double max = 30)
{
    auto *b = new QDoubleSpinBox;
    b->setDecimals(2);
    b->setRange(min, max);
    b->setSingleStep(0.25);
    b->setSuffix(QStringLiteral(" cm"));
    b->setValue(value);
    return b;
}

QDialogButtonBox *OkCancel(QDialog &d)
{
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    return buttons;
}

} // namespace

bool WPCharFormatDialog(QWidget *parent, QTextCursor &cursor)
{
    bool ok = false;
    const QFont font =
        QFontDialog::getFont(&ok, cursor.charFormat().font(), parent, QStringLiteral("Zeichen-Format"));
    if (!ok)
        return false;
    QTextCharFormat f;
    f.setFont(font, QTextCharFormat::FontPropertiesSpecifiedOnly);
    f.setFontFamilies({font.family()});
    f.setFontPointSize(font.pointSizeF());
    cursor.mergeCharFormat(f);
    return true;
}

bool WPParagraphDialog(QWidget *parent, QTextCursor &cursor)
{
    const QTextBlockFormat bf = cursor.blockFormat();
    QDialog d(parent);
    d.setObjectName(QStringLiteral("dlgAbsatz"));
    d.setWindowTitle(QStringLiteral("Absatz-Format"));
    auto *form = new QFormLayout;
    auto *align = new QComboBox;
    align->addItems({QStringLiteral("links"), QStringLiteral("zentriert"), QStringLiteral("rechts"),
                     QStringLiteral("Blocksatz")});
    const Qt::Alignment a = bf.alignment() & Qt::AlignHorizontal_Mask;
    align->setCurrentIndex(a & Qt::AlignHCenter ? 1 : a & Qt::AlignRight ? 2 : a & Qt::AlignJustify ? 3 : 0);
    auto *left = CmBox(LayoutToCm(bf.leftMargin()), 0);
    auto *right = CmBox(LayoutToCm(bf.rightMargin()), 0);
    auto *first = CmBox(LayoutToCm(bf.textIndent()));
    auto *before = CmBox(LayoutToCm(bf.topMargin()), 0);
    auto *after = CmBox(LayoutToCm(bf.bottomMargin()), 0);
    form->addRow(QStringLiteral("Ausrichtung"), align);
    form->addRow(QStringLiteral("Einzug links"), left);
    form->addRow(QStringLiteral("Einzug rechts"), right);
    form->addRow(QStringLiteral("Erste Zeile"), first);
    form->addRow(QStringLiteral("Abstand vor"), before);
    form->addRow(QStringLiteral("Abstand nach"), after);
    auto *lay = new QVBoxLayout(&d);
    lay->addLayout(form);
    lay->addWidget(OkCancel(d));
    if (d.exec() != QDialog::Accepted)
        return false;
    QTextBlockFormat f;
    const Qt::Alignment aligns[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight, Qt::AlignJustify};
    f.setAlignment(aligns[align->currentIndex()]);
    f.setLeftMargin(CmToLayout(left->value()));
    f.setRightMargin(CmToLayout(right->value()));
    f.setTextIndent(CmToLayout(first->value()));
    f.setTopMargin(CmToLayout(before->value()));
    f.setBottomMargin(CmToLayout(after->value()));
    cursor.mergeBlockFormat(f);
    return true;
}

bool WPBorderDialog(QWidget *parent, QTextCursor &cursor)
{
    QDialog d(parent);
    d.setObjectName(QStringLiteral("dlgRahmen"));
    d.setWindowTitle(QStringLiteral("Rahmen"));
    auto *width = new QDoubleSpinBox;
    width->setRange(0, 6);
    width->setDecimals(1);
    width->setSuffix(QStringLiteral(" pt"));
    width->setValue(cursor.blockFormat().intProperty(kxwp::PropBorderWidth) / double(kxwp::TwipsPerPoint));
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Rahmenstärke (0 = ohne Rahmen)"), width);
    auto *lay = new QVBoxLayout(&d);
    lay->addLayout(form);
    lay->addWidget(OkCancel(d));
    if (d.exec() != QDialog::Accepted)
        return false;
    QTextBlockFormat f;
    f.setProperty(kxwp::PropBorderWidth, qRound(width->value() * kxwp::TwipsPerPoint));
    cursor.mergeBlockFormat(f);
    return true;
}

std::optional<QList<QTextOption::Tab>> ParseTabStops(const QString &text)
{
    QList<QTextOption::Tab> tabs;
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d+(?:,\\d+)?)\\s*([dDrRzZ]?)\\s*$"));
    for (const QString &part : text.split(u';', Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = re.match(part);
        if (!m.hasMatch())
            return std::nullopt;
        QString number = m.captured(1);
        number.replace(u',', u'.');
        const double cm = number.toDouble();
        if (cm > 100)
            return std::nullopt;
        const QChar kind = m.captured(2).isEmpty() ? QChar(u'l') : m.captured(2).at(0).toLower();
        QTextOption::Tab t(CmToLayout(cm), QTextOption::LeftTab);
        if (kind == u'd') {
            t.type = QTextOption::DelimiterTab;
            t.delimiter = u',';
        } else if (kind == u'r') {
            t.type = QTextOption::RightTab;
        } else if (kind == u'z') {
            t.type = QTextOption::CenterTab;
        }
        tabs << t;
    }
    return tabs;
}

bool WPTabDialog(QWidget *parent, QTextCursor &cursor)
{
    QStringList current;
    for (const QTextOption::Tab &t : cursor.blockFormat().tabPositions()) {
        QString s = QString::number(LayoutToCm(t.position), 'f', 2).replace(u'.', u',');
        if (t.type == QTextOption::DelimiterTab)
            s += QStringLiteral(" d");
        else if (t.type == QTextOption::RightTab)
            s += QStringLiteral(" r");
        else if (t.type == QTextOption::CenterTab)
            s += QStringLiteral(" z");
        current << s;
    }
    QDialog d(parent);
    d.setObjectName(QStringLiteral("dlgTabulator"));
    d.setWindowTitle(QStringLiteral("Tabulator"));
    auto *edit = new QLineEdit(current.join(QStringLiteral("; ")));
    edit->setToolTip(
        QStringLiteral("Positionen in cm, durch Semikolon getrennt; \"d\" nach der Zahl: Dezimaltabulator "
                       "(am Komma), \"r\": rechtsbündig, \"z\": zentriert"));
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Tabstopps"), edit);
    auto *lay = new QVBoxLayout(&d);
    lay->addLayout(form);
    lay->addWidget(OkCancel(d));
    while (d.exec() == QDialog::Accepted) {
        const auto tabs = ParseTabStops(edit->text());
        if (!tabs) {
            ShowTaskMessage(&d, QStringLiteral("Tabulator"),
                            QStringLiteral("Bitte geben Sie die Positionen in cm ein, z. B. 2,5; 8 d"),
                            QStringLiteral("W"));
            continue;
        }
        QTextBlockFormat f;
        f.setTabPositions(*tabs);
        cursor.mergeBlockFormat(f);
        return true;
    }
    return false;
}

bool WPSymbolDialog(QWidget *parent, QTextCursor &cursor)
{
    static const QString symbols = QStringLiteral("€§°±×÷½¼¾²³µ©®™•–—…‰←→↑↓✓✗☐☑☒○●◉□■♦→«»„“‚‘ßÄÖÜäöü");
    QDialog d(parent);
    d.setObjectName(QStringLiteral("dlgSymbol"));
    d.setWindowTitle(QStringLiteral("Symbol einfügen"));
    auto *list = new QListWidget;
    list->setViewMode(QListView::IconMode);
    list->setGridSize(QSize(36, 36));
    QFont big = list->font();
    big.setPointSize(16);
    list->setFont(big);
    for (const QChar ch : symbols)
        list->addItem(QString(ch));
    list->setCurrentRow(0);
    QObject::connect(list, &QListWidget::itemDoubleClicked, &d, &QDialog::accept);
    auto *lay = new QVBoxLayout(&d);
    lay->addWidget(list);
    lay->addWidget(OkCancel(d));
    d.resize(420, 300);
    if (d.exec() != QDialog::Accepted || !list->currentItem())
        return false;
    cursor.insertText(list->currentItem()->text());
    return true;
}

QString WPAddPictureFile(QWidget *parent, kxwp::Document &doc, const QString &file, QSizeF *size)
{
    if (TQVFormPagePainter::IsUnsupportedPicture(file)) {
        ShowTaskMessage(
            parent, QStringLiteral("Bild einfügen"),
            QStringLiteral("WMF-Bilder werden nicht unterstützt. Bitte wählen Sie ein Bild im Format BMP, "
                           "JPG oder PNG."),
            QStringLiteral("W"));
        return QString();
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxPictureFile) {
        ShowTaskMessage(parent, QStringLiteral("Bild einfügen"),
                        f.isOpen() ? QStringLiteral("Das Bild ist größer als 16 MB.")
                                   : QStringLiteral("Die Datei kann nicht geöffnet werden."),
                        QStringLiteral("W"));
        return QString();
    }
    const QByteArray bytes = f.readAll();
    QString error;
    const QString name = doc.addImage(bytes, &error);
    if (name.isEmpty()) {
        ShowTaskMessage(parent, QStringLiteral("Bild einfügen"), error, QStringLiteral("W"));
        return QString();
    }
    QImage img;
    img.loadFromData(bytes);
    // its own size, at most as wide as the text
    const double dpi = img.dotsPerMeterX() > 0 ? img.dotsPerMeterX() * 0.0254 : 96.0;
    double w = img.width() * kxwp::LayoutDpi / dpi;
    double h = img.height() * kxwp::LayoutDpi / dpi;
    const double maxW = kxwp::TwipsToLayout(doc.page.contentWidth());
    if (w > maxW) {
        h = h * maxW / w;
        w = maxW;
    }
    if (size)
        *size = QSizeF(w, h);
    return name;
}

bool WPInsertPictureDialog(QWidget *parent, kxwp::Document &doc, QTextCursor &cursor)
{
    const QString file =
        QFileDialog::getOpenFileName(parent, QStringLiteral("Bild einfügen"), QString(),
                                     QStringLiteral("Bilder (*.bmp *.jpg *.jpeg *.png *.gif *.wmf)"));
    if (file.isEmpty())
        return false;
    QSizeF size;
    const QString name = WPAddPictureFile(parent, doc, file, &size);
    if (name.isEmpty())
        return false;
    const double w = size.width(), h = size.height();
    QTextImageFormat fmt;
    fmt.setName(name);
    fmt.setWidth(w);
    fmt.setHeight(h);
    cursor.insertImage(fmt);
    return true;
}
