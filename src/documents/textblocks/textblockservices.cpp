// The text-block functions of the document services.

#include "documents/documentservicesimpl.h"
#include "documents/textblocks/textblockdialogs.h"
#include "domain/dataerror.h"
#include "domain/textblocks/textblockstore.h"
#include "firebird/fberror.h"
#include "pupils/qvschueler.h"
#include "ui/qvmessages.h"
#include "ui/taskdialog.h"

namespace {

// Loads the pupil whose text is resolved; false (with the store untouched) when it fails.
bool loadPupil(int pupilId)
{
    return pupilId <= 0 || LoadSchuelerByID(pupilId);
}

} // namespace

QString TQVDocumentServices::GetTBFromCode(const QString &code)
{
    // a report placeholder: no block, or no table, gives an empty text
    if (!TextBlockStore)
        return QString();
    try {
        return TextBlockStore->GetTBFromCode(code);
    } catch (const kx::db::FbError &) {
        return QString();
    }
}

void TQVDocumentServices::ShowTBTable(QWidget *owner)
{
    ::ShowTBTable(owner);
}

QString TQVDocumentServices::ChooseTextBlock(QWidget *owner, TQVTextBlockChoice how, int pupilId)
{
    if (!TextBlockStore)
        return QString();
    try {
        if (!TextBlockStore->Setup(SampleTextBlockFile())) {
            ShowTaskMessage(DialogOwnerWindow(owner), QStringLiteral("Textbausteine"),
                            QStringLiteral("Die geöffnete Datenbank enthält keine Textbausteintabelle."),
                            QStringLiteral("I"));
            return QString();
        }
        const QString codes = how == TQVTextBlockChoice::List ? GetTBCodeFromTable(owner) : [owner] {
            return GetTB(owner).Code;
        }();
        if (codes.isEmpty() || !loadPupil(pupilId))
            return QString();
        return TextBlockStore->TrimTBString(TextBlockStore->GetTBTexts(codes));
    } catch (const kx::db::FbError &e) {
        ShowDataError(e, QStringLiteral("Der Textbaustein konnte nicht gelesen werden."));
        return QString();
    }
}

QString TQVDocumentServices::TextBlockForPupil(const QString &codes, int pupilId)
{
    if (!TextBlockStore || codes.isEmpty())
        return QString();
    try {
        if (!loadPupil(pupilId))
            return QString();
        return TextBlockStore->GetTBFromCode(codes);
    } catch (const kx::db::FbError &) {
        return QString();
    }
}
