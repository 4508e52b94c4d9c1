#pragma once
// The pupil search " Suchen [F7]": lists the pupils matching the typed text as the user types
// and returns the chosen pupil's ID (rules in schuelersuche.h).

#include "pupils/schuelersuche.h"

#include <QtWidgets/QDialog>

#include <functional>

namespace Ui {
class TfrmSuchenBenutzer;
}

namespace kx::db {
class FbConnection;
}

class TfrmSuchenBenutzer : public QDialog
{
    Q_OBJECT
public:
    // The pupils are read through the connection the provider gives (by default the pupil
    // loaders' connection, the data module's).
    explicit TfrmSuchenBenutzer(QWidget *parent = nullptr,
                                std::function<kx::db::FbConnection *()> connection = {});
    ~TfrmSuchenBenutzer() override;

    // Empties the search, shows the dialog modally: the selected pupil's ID after "&OK", -1
    // otherwise.
    int execute();

    // The state the user sees (tests).
    void Reset();
    void SetSuchtext(const QString &text); // as typed
    int SelectedID() const { return m_selectedID; }
    bool OKEnabled() const;
    bool ListVisible() const;
    QStringList ListEntries() const;
    QString SIDText() const;
    QString NameText() const;
    void SelectRow(int row); // a click on a row

private:
    void Suchen();
    void Select(int row);
    void ClearSelection();
    void ShowError(const QString &text);

    std::unique_ptr<Ui::TfrmSuchenBenutzer> ui;
    std::function<kx::db::FbConnection *()> m_connection;
    QList<TQVSchuelerTreffer> m_treffer;
    int m_selectedID = -1;
};
