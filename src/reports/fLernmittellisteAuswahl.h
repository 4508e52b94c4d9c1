#pragma once
// The copy dialog " Drucken": which copies a copy form prints - the copies of one title
// ("Nur Lernmitteltitel (TID)"), a range of copy numbers "von"/"bis", or single numbers
// separated by commas. Typing into the single numbers empties "von" and "bis".

#include "reports/catalog_stock.h"

#include <QtWidgets/QDialog>

namespace Ui {
class TfrmLernmittellisteAuswahl;
}

class TfrmLernmittellisteAuswahl : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmLernmittellisteAuswahl(QWidget *parent = nullptr);
    ~TfrmLernmittellisteAuswahl() override;

    // sTitle: the template's file name, shown without its first ".fr3"; numbers of 0 or more
    // are written into their fields. True after OK.
    bool Execute(const QString &sTitle, int ATitelID, int ALernmittelIDVon, int ALernmittelIDBis);
    // The dialog's state before it is shown (tests).
    void Setup(const QString &sTitle, int ATitelID, int ALernmittelIDVon, int ALernmittelIDBis);
    void SetHeading(const QString &heading);

    // The choice as the copy forms read it.
    TQVExemplarAuswahl Auswahl() const;

    Ui::TfrmLernmittellisteAuswahl *ui;
};
