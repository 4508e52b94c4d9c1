#pragma once
// The style dialogs of the form-document editor: the list of the document's styles
// ("Stilvorlagen": create, edit, delete, apply to the selection) and the dialog of a single
// style (name, kind, font, size, bold/italic/underline, alignment, spacing).

#include "wp/wpdocument.h"

#include <QtWidgets/QDialog>

#include <optional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTextCursor;

// The style that the text at the cursor has now (the start for a new style).
kxwp::Style StyleFromCursor(const QTextCursor &cursor);
// Why a style name cannot be used among the styles (the one at exceptIndex aside), or an
// empty text.
QString StyleNameProblem(const QList<kxwp::Style> &styles, const QString &name, int exceptIndex = -1);

class TfrmWPStilvorlage : public QDialog
{
    Q_OBJECT
public:
    // others: the document's styles, for the name check; index: the edited style's place
    // among them (-1 for a new one).
    TfrmWPStilvorlage(const kxwp::Style &style, const QList<kxwp::Style> &others, int index,
                      QWidget *parent = nullptr);
    // The style after "OK", nothing after "Abbrechen".
    std::optional<kxwp::Style> execute();

    void accept() override;

private:
    kxwp::Style current() const;

    QList<kxwp::Style> m_others;
    int m_index;
    QLineEdit *m_name;
    QComboBox *m_kind;
    QComboBox *m_font;
    QDoubleSpinBox *m_size;
    QCheckBox *m_bold, *m_italic, *m_underline;
    QComboBox *m_align;
    QDoubleSpinBox *m_before, *m_after;
};

class TfrmWPStilvorlagen : public QDialog
{
    Q_OBJECT
public:
    // cursor: where the text is now (a new style starts from its format).
    TfrmWPStilvorlagen(kxwp::Document &doc, const QTextCursor &cursor, QWidget *parent = nullptr);
    // The style to apply to the selection ("Zuweisen"), nothing after "Schließen". Styles
    // created, changed or deleted meanwhile stay so; changed() tells.
    std::optional<kxwp::Style> execute();
    bool changed() const { return m_changed; }

private:
    void refresh(int select);
    void editStyle(int index); // -1: a new one

    kxwp::Document &m_doc;
    kxwp::Style m_atCursor;
    std::optional<kxwp::Style> m_result;
    bool m_changed = false;
    QListWidget *m_list;
    QPushButton *m_edit, *m_delete, *m_apply;
};
