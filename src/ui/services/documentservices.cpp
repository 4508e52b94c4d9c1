/*
 * Gives the document services a not-available behaviour, plus one helper that works through
 * whatever service is registered. The factory methods return dialog objects whose setters do
 * nothing and whose execute shows the notice and returns false, so callers can run their usual
 * setup, execute and read steps unchanged. The direct calls show the notice at once.
 * InsertChosenTextBlock asks TQVServices::Documents() for the text, so it behaves the same with a
 * registered implementation.
 */
#include "ui/services/documentservices.h"

#include "ui/services/notavailable.h"
#include "ui/services/services.h"

#include <QtCore/QPointer>
#include <QtGui/QTextCursor>
#include <QtWidgets/QWidget>

IFormularsammlungDialog::~IFormularsammlungDialog() = default;
IFormularEditDialog::~IFormularEditDialog() = default;
IBriefkopfDialog::~IBriefkopfDialog() = default;
IDocumentServices::~IDocumentServices() = default;

namespace {

using StubBase = TQVStubBase;

// Built with the owner and caption through the inherited TQVStubBase constructor; execute() shows
// the notice through its notice().
class StubFormularsammlung : public IFormularsammlungDialog, StubBase
{
public:
    using StubBase::StubBase;
    void setDirectory(const QString &) override {}
    void setFileExtension(const QString &) override {}
    void setFormularkopfVisible(bool) override {}
    bool execute() override
    {
        notice();
        return false;
    }
    // After the false execute the name is empty, so a caller that reads it anyway gets no file.
    QString fileName() const override { return {}; }
};

class StubFormularEdit : public IFormularEditDialog, StubBase
{
public:
    using StubBase::StubBase;
    bool execute(const QString &, const QString &) override
    {
        notice();
        return false;
    }
};

class StubBriefkopf : public IBriefkopfDialog, StubBase
{
public:
    using StubBase::StubBase;
    void setTopLeft(const QPoint &) override {}
    bool execute() override
    {
        notice();
        return false;
    }
};

} // namespace

void TQVDocumentServicesStub::ShowRTFInfo(const QString &, const QString &title)
{
    // A blank or whitespace-only title falls back to the caption "Hilfe"; the text argument is
    // ignored.
    ShowNotAvailable(nullptr, title.trimmed().isEmpty() ? QStringLiteral("Hilfe") : title.trimmed());
}

std::unique_ptr<IFormularsammlungDialog> TQVDocumentServicesStub::CreateFormularsammlung(QWidget *owner)
{
    return std::make_unique<StubFormularsammlung>(owner, QStringLiteral("Formularsammlung"));
}

std::unique_ptr<IFormularEditDialog> TQVDocumentServicesStub::CreateFormularEdit(QWidget *owner)
{
    return std::make_unique<StubFormularEdit>(owner, QStringLiteral("Formulareditor"));
}

std::unique_ptr<IBriefkopfDialog> TQVDocumentServicesStub::CreateBriefkopf(QWidget *owner)
{
    return std::make_unique<StubBriefkopf>(owner, QStringLiteral("Briefkopf"));
}

int TQVDocumentServicesStub::SendMAPIMail(const QString &, const QString &, const QString &, bool,
                                          const QString &, const QString &, const QString &, const QString &)
{
    ShowNotAvailable(nullptr, QStringLiteral("E-Mail senden"));
    // After the notice, -1 is returned where the dialog calls give false.
    return -1;
}

void TQVDocumentServicesStub::ExecuteWPTReportQY(const QString &, const QString &, const QVariantMap &,
                                                 const QString &)
{
    ShowNotAvailable(nullptr, QStringLiteral("Vorschau"));
}

void TQVDocumentServicesStub::ShowTBTable(QWidget *owner)
{
    ShowNotAvailable(owner, QStringLiteral("Textbausteine"));
}

QString TQVDocumentServicesStub::ChooseTextBlock(QWidget *owner, TQVTextBlockChoice, int)
{
    ShowNotAvailable(owner, QStringLiteral("Textbaustein einfügen"));
    // An empty text is what InsertChosenTextBlock treats as no choice.
    return {};
}

bool InsertChosenTextBlock(QWidget *owner, QTextCursor &cursor, TQVTextBlockChoice how, int pupilId)
{
    const QString text = TQVServices::Documents().ChooseTextBlock(owner, how, pupilId);
    // An empty result leaves the cursor and its document untouched and returns false.
    if (text.isEmpty())
        return false;
    // insertText replaces any selection the cursor holds with the chosen text.
    cursor.insertText(text);
    return true;
}
