#pragma once
// The header and footer dialog of the form-document editor: the four parts around the body
// (header and footer of the first page, header and footer of all other pages) with whether
// the document has them; a part is created, deleted, or chosen to be edited in the page view.

#include "wp/wpdocument.h"

#include <QtWidgets/QDialog>

#include <functional>
#include <optional>

class QListWidget;
class QPushButton;

// "Kopfzeile erste Seite", "Kopfzeile alle Seiten", ...
QString HeaderFooterCaption(kxwp::Part part);

class TfrmWPKopfFusszeile : public QDialog
{
    Q_OBJECT
public:
    // editing: the part edited in the page view now, if any (deleting it ends that).
    TfrmWPKopfFusszeile(kxwp::Document &doc, std::optional<kxwp::Part> editing, QWidget *parent = nullptr);

    // Shows the dialog; the part to edit after "Bearbeiten" (created when missing), nothing
    // after "Schließen". Parts created or deleted meanwhile stay so; changed() tells.
    std::optional<kxwp::Part> execute();
    bool changed() const { return m_changed; }
    // Called at once after a part was created or deleted (the page view lays out again).
    std::function<void()> partsChanged;

private:
    void refresh();
    std::optional<kxwp::Part> current() const;

    kxwp::Document &m_doc;
    std::optional<kxwp::Part> m_editing;
    std::optional<kxwp::Part> m_result;
    bool m_changed = false;
    QListWidget *m_list = nullptr;
    QPushButton *m_create = nullptr;
    QPushButton *m_edit = nullptr;
    QPushButton *m_delete = nullptr;
};
