// The questions of the title and stock reports, answered by the parameter dialogs.

#include "ui/qvmessages.h"
#include "ui/services/notavailable.h"
#include "reports/catalog_stock.h"
#include "reports/fLernmittellisteAuswahl.h"
#include "reports/fPrintAusleihenTitel.h"
#include "reports/fPrintLernmittelliste.h"
#include "reports/fPrintBestandsliste.h"
#include "reports/fPrintBestandsuebersicht.h"
#include "reports/fPrintLernmittelverzeichnis.h"

#include <QtWidgets/QInputDialog>

namespace {

// Each question except AskPeriod builds its dialog on the stack without a parent and runs it
// modally; AskPeriod hands the question to SelectDateRange.
class StockReportDialogs : public IStockReportPrompts
{
public:
    // The result of Execute is ignored, and the filter is read after the dialog closes, so a
    // cancelled dialog still yields its current filter.
    TQVTitelFilter AskLernmittelverzeichnis() override
    {
        TfrmPrintLernmittelverzeichnis dlg(nullptr);
        dlg.Execute();
        return dlg.Filter();
    }

    TQVTitelFilter AskBestandsuebersicht() override
    {
        TfrmPrintBestandsuebersicht dlg(nullptr);
        dlg.Execute();
        return dlg.Filter();
    }

    TQVBestandslisteFilter AskBestandsliste() override
    {
        TfrmPrintBestandsliste dlg(nullptr);
        dlg.Execute();
        return dlg.Filter();
    }

    std::optional<int> AskPaket(const QString &heading, int preset) override
    {
        TfrmPrintLernmittelliste dlg(nullptr);
        dlg.SetHeading(heading);
        // A preset of 0 or less keeps the dialog's own default package.
        if (preset > 0)
            dlg.SetPaket(preset);
        const int paket = dlg.Execute();
        // The Abgebrochen value becomes nullopt; any other value is returned as the chosen
        // package.
        if (paket == TQVPrintLernmittelliste::Abgebrochen)
            return std::nullopt;
        return paket;
    }

    std::optional<int> AskTitel(const QString &heading) override
    {
        TfrmPrintAusleihenTitel dlg(nullptr);
        dlg.SetHeading(heading);
        // Only a title is asked for, so the class field is hidden.
        dlg.HideKlasse();
        if (!dlg.Execute(-1, QString()))
            return std::nullopt;
        // TitelID is read only after the dialog was accepted.
        return dlg.TitelID;
    }

    std::optional<TQVExemplarAuswahl> AskExemplare(const QString &heading) override
    {
        TfrmLernmittellisteAuswahl dlg(nullptr);
        dlg.SetHeading(heading);
        if (!dlg.Execute(QString(), -1, -1, -1))
            return std::nullopt;
        return dlg.Auswahl();
    }

    bool AskPeriod(QDate &from, QDate &to, const QString &title) override
    {
        return SelectDateRange(from, to, title);
    }

    std::optional<int> AskBestellung(int proposed) override
    {
        QInputDialog dlg(nullptr);
        dlg.setWindowTitle(QStringLiteral("Bestellung auswählen"));
        dlg.setLabelText(QStringLiteral("Bestellung-Nr."));
        dlg.setInputMode(QInputDialog::TextInput);
        // The proposed number is prefilled as text; the entered text goes through FilterNumber,
        // whose result is returned unchanged.
        dlg.setTextValue(QString::number(proposed));
        dlg.setOkButtonText(QStringLiteral("OK"));
        dlg.setCancelButtonText(QStringLiteral("Abbrechen"));
        if (dlg.exec() != QDialog::Accepted)
            return std::nullopt;
        return FilterNumber(dlg.textValue());
    }
};

} // namespace

// Callers get the dialogs only behind the IStockReportPrompts interface.
std::unique_ptr<IStockReportPrompts> CreateStockReportDialogs()
{
    return std::make_unique<StockReportDialogs>();
}
