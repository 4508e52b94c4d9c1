/*
 * Shows the four header and footer parts of a document as a list and lets the user create, delete
 * or pick one to edit. Each list item stores its Part as an int under Qt::UserRole, and refresh()
 * rebuilds every caption and the button states from the document. Creating and deleting change the
 * document at once, mark it modified, set the changed flag and call partsChanged. "Bearbeiten"
 * also creates a missing part before it stores the result and accepts. execute() runs the dialog
 * modally and returns that stored part.
 */
#include "documents/wpheaderdialogs.h"

#include "ui/qvmessages.h"

#include <QtGui/QTextDocument>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

using kxwp::Part;

QString HeaderFooterCaption(Part part)
{
    switch (part) {
    case Part::FirstHeader:
        return QStringLiteral("Kopfzeile erste Seite");
    case Part::Header:
        return QStringLiteral("Kopfzeile alle Seiten");
    case Part::FirstFooter:
        return QStringLiteral("Fußzeile erste Seite");
    case Part::Footer:
        return QStringLiteral("Fußzeile alle Seiten");
    }
    // Reached only for a value outside the four cases, which gets an empty caption.
    return QString();
}

TfrmWPKopfFusszeile::TfrmWPKopfFusszeile(kxwp::Document &doc, std::optional<Part> editing, QWidget *parent)
    : QDialog(parent), m_doc(doc), m_editing(editing)
{
    setObjectName(QStringLiteral("frmWPKopfFusszeile"));
    setWindowTitle(QStringLiteral("Kopfzeile/Fußzeile"));
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("lbBereiche"));
    auto *note = new QLabel(QStringLiteral("Kopf- und Fußzeile der ersten Seite ersetzen dort die für alle Seiten.\n"
                                           "Abstände vom Blattrand: Format > Seite einrichten."),
                            this);
    note->setWordWrap(true);
    auto button = [this](const char *name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    m_create = button("btErstellen", QStringLiteral("Erstellen"));
    m_edit = button("btBearbeiten", QStringLiteral("Bearbeiten"));
    m_delete = button("btLoeschen", QStringLiteral("Löschen"));
    QPushButton *close = button("btSchliessen", QStringLiteral("Schließen"));
    auto *buttons = new QVBoxLayout;
    for (QPushButton *b : {m_create, m_edit, m_delete})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(close);
    auto *row = new QHBoxLayout;
    row->addWidget(m_list, 1);
    row->addLayout(buttons);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(row);
    lay->addWidget(note);

    // The items get no text here; the refresh() at the end of the constructor writes their
    // captions.
    for (Part p : kxwp::AllParts) {
        auto *item = new QListWidgetItem(m_list);
        item->setData(Qt::UserRole, int(p));
    }
    // The row is taken from the Part's int value, so this relies on AllParts listing the parts in
    // their numeric order.
    m_list->setCurrentRow(m_editing ? int(*m_editing) : 0);
    // Connected after the first row is set, so that initial selection does not refresh before all
    // buttons are wired.
    connect(m_list, &QListWidget::currentRowChanged, this, [this] { refresh(); });
    // A double click takes the same path as "Bearbeiten", including creating a part that is
    // missing.
    connect(m_list, &QListWidget::itemDoubleClicked, m_edit, &QPushButton::click);
    connect(m_create, &QPushButton::clicked, this, [this] {
        // Does nothing when no row is current or the part already exists, matching the button's
        // enabled state.
        if (const auto p = current(); p && !m_doc.part(*p)) {
            m_doc.ensurePart(*p);
            m_doc.setModified(true);
            m_changed = true;
            if (partsChanged)
                partsChanged();
            refresh();
        }
    });
    connect(m_edit, &QPushButton::clicked, this, [this] {
        if (const auto p = current()) {
            if (!m_doc.part(*p)) {
                m_doc.ensurePart(*p);
                m_doc.setModified(true);
                m_changed = true;
                if (partsChanged)
                    partsChanged();
            }
            m_result = p;
            accept();
        }
    });
    connect(m_delete, &QPushButton::clicked, this, [this] {
        const auto p = current();
        if (!p || !m_doc.part(*p))
            return;
        // An empty part is removed without asking; a part with text goes on only when the choice
        // returns 1, the "Löschen" answer.
        const bool empty = m_doc.part(*p)->isEmpty();
        if (!empty &&
            AskTaskChoice(this, HeaderFooterCaption(*p) + QStringLiteral(" löschen?"),
                          QStringLiteral("Der Text der ") + HeaderFooterCaption(*p) +
                              QStringLiteral(" geht dabei verloren."),
                          QStringLiteral("Löschen"), QStringLiteral("Abbrechen")) != 1)
            return;
        m_doc.removePart(*p);
        m_doc.setModified(true);
        m_changed = true;
        // Removing the part now being edited ends that edit, so refresh() no longer marks it
        // "(wird bearbeitet)".
        if (m_editing == p)
            m_editing.reset();
        if (partsChanged)
            partsChanged();
        refresh();
    });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    refresh();
}

std::optional<Part> TfrmWPKopfFusszeile::current() const
{
    const QListWidgetItem *item = m_list->currentItem();
    if (!item)
        return std::nullopt;
    // Turns the stored int back into a Part; there is no current item when the list has none
    // selected.
    return Part(item->data(Qt::UserRole).toInt());
}

void TfrmWPKopfFusszeile::refresh()
{
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem *item = m_list->item(i);
        const Part p = Part(item->data(Qt::UserRole).toInt());
        QString text = HeaderFooterCaption(p);
        if (!m_doc.part(p))
            text += QStringLiteral("  (keine)");
        else if (m_editing == p)
            text += QStringLiteral("  (wird bearbeitet)");
        item->setText(text);
    }
    const auto p = current();
    const bool has = p && m_doc.part(*p);
    // Create needs a selected part that is missing. Edit needs only a selection because it creates
    // the part itself. Delete needs an existing part.
    m_create->setEnabled(p && !has);
    m_edit->setEnabled(p.has_value());
    m_delete->setEnabled(has);
}

std::optional<Part> TfrmWPKopfFusszeile::execute()
{
    // Cleared first so that a choice from an earlier run is not returned after "Schließen" or
    // Escape, which reject without setting it.
    m_result.reset();
    exec();
    return m_result;
}
