#pragma once
// The year-end promotion " Schüler - Datenfortschreibung" (TfrmVSVersetzung): one grid row
// per class with its new class, grade, school form and class teacher, "VS" (promote) and "AB"
// (leave), the leaving date; " Ausführen" runs every ticked row in one step and shows the
// results (rules in versetzung.h).

#include "pupils/versetzung.h"

#include <QtWidgets/QDialog>

#include <memory>

class QCheckBox;

namespace Ui {
class TfrmVSVersetzung;
}

class TfrmVSVersetzung : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmVSVersetzung(QWidget *parent = nullptr);
    ~TfrmVSVersetzung() override;

    // Fills the grid with the open school's classes and shows the dialog modally; true when
    // rows were run.
    bool execute();

    // Fills the grid with these classes, the school-form codes of the list and the school form
    // each class's pupils have (execute does it from the open school).
    void Fill(const QStringList &klassen, const QStringList &schulformen,
              const QHash<QString, QString> &schulformenDerKlassen);
    // The grid's rows as the user has edited them.
    QList<TQVVersetzungZeile> Zeilen() const;
    // The check boxes of a row ("VS" column 5, "AB" column 6); nullptr where the row has none.
    QCheckBox *CheckBox(int row, int column) const;

private:
    void showRows(const QList<TQVVersetzungZeile> &rows);
    void btAusfuehrenClick();

    std::unique_ptr<Ui::TfrmVSVersetzung> ui;
    QStringList m_schulformen;
    bool m_ran = false;
};
