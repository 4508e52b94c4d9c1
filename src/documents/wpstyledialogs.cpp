/*
 * Builds the two style dialogs and the helpers they share. TfrmWPStilvorlagen edits the style list
 * of the Document it is given in place: new and edited styles go through a modal
 * TfrmWPStilvorlage, which checks the name against the other styles with StyleNameProblem before
 * it may close, while deletes take effect at once. A new style starts from the format at the
 * cursor, captured once when the list opens. The list's execute returns the style chosen with
 * "Zuweisen"; changed() tells whether the list itself was altered meanwhile.
 */
#include "documents/wpstyledialogs.h"

#include "ui/qvmessages.h"
#include "wp/wpunits.h"

#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

using kxwp::Style;

namespace {

// The order of the alignment combo items. AlignCaption, AlignIndex and current() all index this
// array, so it must stay in step with the caption names.
const Qt::Alignment kAligns[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight, Qt::AlignJustify};

QString AlignCaption(int i)
{
    static const char *const names[] = {"Links", "Zentriert", "Rechts", "Blocksatz"};
    return QString::fromUtf8(names[i]);
}

// Compares only the horizontal bits, so AlignRight|AlignTop gives 2; an alignment matching none of
// the four falls back to 0 (Links).
int AlignIndex(Qt::Alignment a)
{
    for (int i = 0; i < 4; ++i) {
        if ((a & Qt::AlignHorizontal_Mask) == kAligns[i])
            return i;
    }
    return 0;
}

// The value is stored in twips but edited in centimetres with a German decimal comma; current()
// converts it back with CmToTwips. A twips value above 10 cm is clamped to 10 by the spin box's
// range.
QDoubleSpinBox *CmSpin(QWidget *parent, const char *name, int twips)
{
    auto *b = new QDoubleSpinBox(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setLocale(QLocale(QLocale::German, QLocale::Germany));
    b->setDecimals(2);
    b->setRange(0, 10);
    b->setSingleStep(0.1);
    b->setSuffix(QStringLiteral(" cm"));
    b->setValue(kxwp::TwipsToCm(twips));
    return b;
}

} // namespace

Style StyleFromCursor(const QTextCursor &cursor)
{
    const QTextCharFormat cf = cursor.charFormat();
    const QTextBlockFormat bf = cursor.blockFormat();
    Style st;
    const QString family = kxwp::FontFamilyName(cf);
    // A family set on the text wins, then the document's default family; with neither, Style's own
    // default name stays.
    if (!family.isEmpty())
        st.fontName = family;
    else if (cursor.document() && !kxwp::DefaultFontFamilyName(cursor.document()).isEmpty())
        st.fontName = kxwp::DefaultFontFamilyName(cursor.document());
    // fontPointSize() is 0 when the format sets no size, and Style's default size is kept then.
    if (cf.fontPointSize() > 0)
        st.fontSize = cf.fontPointSize();
    st.bold = cf.fontWeight() >= QFont::Bold;
    st.italic = cf.fontItalic();
    st.underline = cf.fontUnderline();
    // With no horizontal bit set, the paragraph reads as Links, matching index 0 of the combo.
    st.alignment = bf.alignment() & Qt::AlignHorizontal_Mask;
    if (!st.alignment)
        st.alignment = Qt::AlignLeft;
    // Block margins are layout units; they are converted and rounded to whole twips, the unit
    // Style keeps.
    st.spaceBefore = int(std::lround(kxwp::LayoutToTwips(bf.topMargin())));
    st.spaceAfter = int(std::lround(kxwp::LayoutToTwips(bf.bottomMargin())));
    return st;
}

// The name is trimmed first, so blanks count as empty, and the 100-character limit applies after
// trimming. Duplicates are found case-insensitively, skipping exceptIndex so an edited style may
// keep its own name: with "Titel" at 0, renaming style 0 to "titel" passes, while a new style (-1)
// named "TITEL" is refused and the message quotes the existing spelling.
QString StyleNameProblem(const QList<Style> &styles, const QString &name, int exceptIndex)
{
    const QString n = name.trimmed();
    if (n.isEmpty())
        return QStringLiteral("Bitte geben Sie einen Namen für die Stilvorlage ein.");
    if (n.size() > 100)
        return QStringLiteral("Der Name der Stilvorlage darf höchstens 100 Zeichen lang sein.");
    for (int i = 0; i < styles.size(); ++i) {
        if (i != exceptIndex && styles.at(i).name.compare(n, Qt::CaseInsensitive) == 0)
            return QStringLiteral("Eine Stilvorlage „%1“ gibt es schon.").arg(styles.at(i).name);
    }
    return QString();
}

// ---- one style

TfrmWPStilvorlage::TfrmWPStilvorlage(const Style &style, const QList<Style> &others, int index, QWidget *parent)
    : QDialog(parent), m_others(others), m_index(index)
{
    setObjectName(QStringLiteral("frmWPStilvorlage"));
    setWindowTitle(index < 0 ? QStringLiteral("Neue Stilvorlage") : QStringLiteral("Stilvorlage bearbeiten"));
    m_name = new QLineEdit(style.name, this);
    m_name->setObjectName(QStringLiteral("edName"));
    m_name->setMaxLength(100);
    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("cbArt"));
    m_kind->addItems({QStringLiteral("Absatz"), QStringLiteral("Zeichen")});
    // Index 0 means a paragraph style, 1 a character style; paragraphOnly and current() rely on
    // this order.
    m_kind->setCurrentIndex(style.paragraph ? 0 : 1);
    m_font = new QComboBox(this);
    m_font->setObjectName(QStringLiteral("cbSchriftart"));
    m_font->setEditable(true);
    m_font->addItems({QStringLiteral("Arial"), QStringLiteral("Times New Roman"), QStringLiteral("Courier New")});
    // The combo is editable, so a font name not among the three listed is still shown.
    m_font->setCurrentText(style.fontName);
    m_size = new QDoubleSpinBox(this);
    m_size->setObjectName(QStringLiteral("sbGroesse"));
    m_size->setLocale(QLocale(QLocale::German, QLocale::Germany));
    m_size->setDecimals(1);
    m_size->setRange(4, 200);
    m_size->setSuffix(QStringLiteral(" pt"));
    m_size->setValue(style.fontSize);
    m_bold = new QCheckBox(QStringLiteral("Fett"), this);
    m_bold->setObjectName(QStringLiteral("cbFett"));
    m_bold->setChecked(style.bold);
    m_italic = new QCheckBox(QStringLiteral("Kursiv"), this);
    m_italic->setObjectName(QStringLiteral("cbKursiv"));
    m_italic->setChecked(style.italic);
    m_underline = new QCheckBox(QStringLiteral("Unterstrichen"), this);
    m_underline->setObjectName(QStringLiteral("cbUnterstrichen"));
    m_underline->setChecked(style.underline);
    m_align = new QComboBox(this);
    m_align->setObjectName(QStringLiteral("cbAusrichtung"));
    for (int i = 0; i < 4; ++i)
        m_align->addItem(AlignCaption(i));
    m_align->setCurrentIndex(AlignIndex(style.alignment));
    m_before = CmSpin(this, "sbAbstandVor", style.spaceBefore);
    m_after = CmSpin(this, "sbAbstandNach", style.spaceAfter);
    // Alignment and spacing only apply to paragraph styles. The lambda runs once now to match the
    // initial kind, then on every kind change.
    auto paragraphOnly = [this] {
        const bool p = m_kind->currentIndex() == 0;
        for (QWidget *w : {static_cast<QWidget *>(m_align), static_cast<QWidget *>(m_before),
                           static_cast<QWidget *>(m_after)})
            w->setEnabled(p);
    };
    connect(m_kind, &QComboBox::currentIndexChanged, this, paragraphOnly);
    paragraphOnly();

    auto *marks = new QHBoxLayout;
    marks->addWidget(m_bold);
    marks->addWidget(m_italic);
    marks->addWidget(m_underline);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Name"), m_name);
    form->addRow(QStringLiteral("Art"), m_kind);
    form->addRow(QStringLiteral("Schriftart"), m_font);
    form->addRow(QStringLiteral("Schriftgröße"), m_size);
    form->addRow(QString(), marks);
    form->addRow(QStringLiteral("Ausrichtung"), m_align);
    form->addRow(QStringLiteral("Abstand vor"), m_before);
    form->addRow(QStringLiteral("Abstand nach"), m_after);
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    // accepted goes to the overridden accept, so the checks run before the dialog can close;
    // reject closes at once.
    connect(box, &QDialogButtonBox::accepted, this, &TfrmWPStilvorlage::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(form);
    lay->addWidget(box);
}

// For a character style alignment and spacing are not read, so they keep Style's defaults rather
// than the values shown in the disabled controls.
Style TfrmWPStilvorlage::current() const
{
    Style st;
    st.name = m_name->text().trimmed();
    st.paragraph = m_kind->currentIndex() == 0;
    st.fontName = m_font->currentText().trimmed();
    st.fontSize = m_size->value();
    st.bold = m_bold->isChecked();
    st.italic = m_italic->isChecked();
    st.underline = m_underline->isChecked();
    if (st.paragraph) {
        // The clamp maps an index of -1 (no item) to Links.
        st.alignment = kAligns[qBound(0, m_align->currentIndex(), 3)];
        st.spaceBefore = kxwp::CmToTwips(m_before->value());
        st.spaceAfter = kxwp::CmToTwips(m_after->value());
    }
    return st;
}

// The name is checked before the font, only the first problem is shown, and the dialog stays open
// for correction.
void TfrmWPStilvorlage::accept()
{
    QString problem = StyleNameProblem(m_others, m_name->text(), m_index);
    if (problem.isEmpty() && m_font->currentText().trimmed().isEmpty())
        problem = QStringLiteral("Bitte wählen Sie eine Schriftart.");
    if (!problem.isEmpty()) {
        ShowTaskMessage(this, QStringLiteral("Stilvorlage"), problem, QStringLiteral("W"));
        return;
    }
    QDialog::accept();
}

std::optional<Style> TfrmWPStilvorlage::execute()
{
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    return current();
}

// ---- the list

TfrmWPStilvorlagen::TfrmWPStilvorlagen(kxwp::Document &doc, const QTextCursor &cursor, QWidget *parent)
    : QDialog(parent), m_doc(doc), m_atCursor(StyleFromCursor(cursor))
{
    // m_atCursor was taken in the initializer list, so every new style of this session starts from
    // that format.
    setObjectName(QStringLiteral("frmWPStilvorlagen"));
    setWindowTitle(QStringLiteral("Stilvorlagen"));
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("lbStilvorlagen"));
    auto button = [this](const char *name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    QPushButton *create = button("btNeu", QStringLiteral("Neu..."));
    m_edit = button("btBearbeiten", QStringLiteral("Bearbeiten..."));
    m_delete = button("btLoeschen", QStringLiteral("Löschen"));
    m_apply = button("btZuweisen", QStringLiteral("Zuweisen"));
    QPushButton *close = button("btSchliessen", QStringLiteral("Schließen"));
    auto *buttons = new QVBoxLayout;
    for (QPushButton *b : {create, m_edit, m_delete, m_apply})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(close);
    auto *lay = new QHBoxLayout(this);
    lay->addWidget(m_list, 1);
    lay->addLayout(buttons);

    connect(create, &QPushButton::clicked, this, [this] { editStyle(-1); });
    connect(m_edit, &QPushButton::clicked, this, [this] { editStyle(m_list->currentRow()); });
    // Reselects the row now at the same place, or the new last one: deleting row 2 of 3 selects
    // row 1, and deleting the only style passes -1, leaving nothing selected.
    connect(m_delete, &QPushButton::clicked, this, [this] {
        const int row = m_list->currentRow();
        if (row < 0 || row >= m_doc.styles.size())
            return;
        m_doc.styles.removeAt(row);
        m_doc.setModified(true);
        m_changed = true;
        refresh(qMin(row, int(m_doc.styles.size()) - 1));
    });
    // A copy of the selected style becomes the result; execute returns it after accept.
    connect(m_apply, &QPushButton::clicked, this, [this] {
        const int row = m_list->currentRow();
        if (row < 0 || row >= m_doc.styles.size())
            return;
        m_result = m_doc.styles.at(row);
        accept();
    });
    connect(m_list, &QListWidget::itemDoubleClicked, m_apply, &QPushButton::click);
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        const bool has = row >= 0;
        m_edit->setEnabled(has);
        m_delete->setEnabled(has);
        m_apply->setEnabled(has);
    });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    refresh(m_doc.styles.isEmpty() ? -1 : 0);
}

// Rebuilds the list from m_doc.styles, so list row i is style i, which the button handlers rely
// on. With select -1 there is no current row and the three row buttons are disabled.
void TfrmWPStilvorlagen::refresh(int select)
{
    m_list->clear();
    for (const Style &st : m_doc.styles) {
        m_list->addItem(st.name + (st.paragraph ? QStringLiteral("  (Absatz)") : QStringLiteral("  (Zeichen)")));
    }
    m_list->setCurrentRow(select);
    const bool has = m_list->currentRow() >= 0;
    m_edit->setEnabled(has);
    m_delete->setEnabled(has);
    m_apply->setEnabled(has);
}

// An index past the list does nothing. A new style starts from the cursor format with its name
// cleared, so the user must name it. For an existing style, an accepted copy equal to the stored
// one changes nothing, so the document is not marked modified. A new style is appended and
// selected as the last row.
void TfrmWPStilvorlagen::editStyle(int index)
{
    if (index >= m_doc.styles.size())
        return;
    Style start = index >= 0 ? m_doc.styles.at(index) : m_atCursor;
    if (index < 0)
        start.name.clear();
    TfrmWPStilvorlage dlg(start, m_doc.styles, index, this);
    const std::optional<Style> st = dlg.execute();
    if (!st || (index >= 0 && *st == m_doc.styles.at(index)))
        return;
    if (index >= 0)
        m_doc.styles[index] = *st;
    else
        m_doc.styles << *st;
    m_doc.setModified(true);
    m_changed = true;
    refresh(index >= 0 ? index : int(m_doc.styles.size()) - 1);
}

// The result is reset first so a "Zuweisen" from an earlier exec is not returned again; Schließen
// or Escape leave it empty.
std::optional<Style> TfrmWPStilvorlagen::execute()
{
    m_result.reset();
    exec();
    return m_result;
}
