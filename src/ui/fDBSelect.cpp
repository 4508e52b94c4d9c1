/*
 * Shows the local schools of the data folder and one network entry, leaving the selection rules to
 * TQVDBSelectModel. fillTree loads the model and mirrors its list into the tree; selection changes
 * flow back into the model, and the accept slots close the dialog only when the model allows it.
 * The network login data flows through hooks copied from a process-wide default when a dialog is
 * constructed. Replacing that default therefore affects only dialogs created afterwards. When
 * execute finds no schools in the data folder, it creates the sample school before the dialog
 * opens.
 */
#include "ui/fDBSelect.h"

#include "base/qvfile.h"
#include "ui/fDBNew.h"
#include "ui/fQVDBServerLoginDaten.h"
#include "domain/serverlogin.h"
#include "ui/qvmessages.h"
#include "domain/qvprog.h"
#include "firebird/schoolcreate.h"

#include "ui_fDBSelect.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTreeWidgetItem>

// The flag is static, so showing or hiding the panel carries over to every later dialog in the
// same run.
bool TfrmDBSelect::LeftPanelShown = true;

namespace {

// The program's stored server login data and its login dialog.
TQVNetworkLoginHooks programHooks()
{
    TQVNetworkLoginHooks h;
    h.load = [] {
        // Loading starts from the global DBServerLogin and overlays the stored data only when a
        // program environment exists.
        TDBServerLogin login = DBServerLogin;
        if (ProgEnv)
            LoadDBServerLogin(*ProgEnv, login, ProgEnv->PName, ProgEnv->PName);
        return NetworkLoginFrom(login);
    };
    h.edit = [](TQVNetworkLogin &login) {
        // The record starts from the global login, so fields the network login does not carry keep
        // their global values. A cancelled dialog returns false and leaves login untouched.
        TDBServerLogin record = DBServerLogin;
        NetworkLoginTo(login, record);
        TfrmQVDBServerLoginDaten dialog(QApplication::activeModalWidget());
        if (!dialog.execute(record))
            return false;
        login = NetworkLoginFrom(record);
        return true;
    };
    h.save = [](const TQVNetworkLogin &login) {
        if (!ProgEnv)
            return false;
        TDBServerLogin record = DBServerLogin;
        NetworkLoginTo(login, record);
        // Every saved record gets SessionKind "R", whatever the login held before.
        record.SessionKind = QStringLiteral("R");
        return SaveDBServerLogin(*ProgEnv, record);
    };
    return h;
}

TQVNetworkLoginHooks &defaultHooks()
{
    // The default is built once, on first use; SetDefaultNetworkHooks overwrites this same object.
    static TQVNetworkLoginHooks hooks = programHooks();
    return hooks;
}

// The dialog width with the left panel shown; with the panel hidden, the panel's maximum width is
// taken off, e.g. a panel of at most 160 gives 400.
const int kFullWidth = 560;
} // namespace

void TfrmDBSelect::SetDefaultNetworkHooks(const TQVNetworkLoginHooks &hooks)
{
    defaultHooks() = hooks;
}

TfrmDBSelect::TfrmDBSelect(QWidget *parent)
    : QDialog(parent), ui(new Ui::TfrmDBSelect), m_hooks(defaultHooks())
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    ui->btnLokal->setIcon(style()->standardIcon(QStyle::SP_ComputerIcon));
    ui->btnNetzwerk->setIcon(style()->standardIcon(QStyle::SP_DriveNetIcon));
    ui->tvLokal->addAction(ui->mnuNetzwerkAnzeigen);

    // A single fixed network entry; double-clicking it or pressing the network OK button both run
    // acceptNetwork.
    auto *net = new QTreeWidgetItem(ui->tvNetzwerk, {QStringLiteral("QVS Kornalis (Netzwerk DB)")});
    net->setIcon(0, style()->standardIcon(QStyle::SP_DriveNetIcon));

    connect(ui->btnLokal, &QToolButton::clicked, this, [this] { showPage(TQVDBSelectPage::Local); });
    connect(ui->btnNetzwerk, &QToolButton::clicked, this, [this] { showPage(TQVDBSelectPage::Network); });
    connect(ui->mnuNetzwerkAnzeigen, &QAction::triggered, this, [this] {
        LeftPanelShown = !LeftPanelShown;
        applyLeftPanel();
    });
    connect(ui->tvLokal, &QTreeWidget::itemSelectionChanged, this, &TfrmDBSelect::localSelectionChanged);
    connect(ui->tvLokal, &QTreeWidget::itemDoubleClicked, this, [this] {
        // A double click accepts only when the model has enabled the local OK button.
        if (ui->btnOKLokal->isEnabled())
            acceptLocal();
    });
    connect(ui->btnOKLokal, &QPushButton::clicked, this, &TfrmDBSelect::acceptLocal);
    connect(ui->btnNeu, &QPushButton::clicked, this, &TfrmDBSelect::newSchool);
    connect(ui->btnOKNetzwerk, &QPushButton::clicked, this, &TfrmDBSelect::acceptNetwork);
    connect(ui->tvNetzwerk, &QTreeWidget::itemDoubleClicked, this, &TfrmDBSelect::acceptNetwork);
    connect(ui->btnEinstellungen, &QPushButton::clicked, this, &TfrmDBSelect::editNetworkLogin);
}

TfrmDBSelect::~TfrmDBSelect()
{
    delete ui;
}

TQVDBSelectPage TfrmDBSelect::page() const
{
    return ui->pcSeiten->currentWidget() == ui->tsNetzwerk ? TQVDBSelectPage::Network
                                                           : TQVDBSelectPage::Local;
}

void TfrmDBSelect::showPage(TQVDBSelectPage page)
{
    ui->pcSeiten->setCurrentWidget(page == TQVDBSelectPage::Local ? ui->tsLokal : ui->tsNetzwerk);
    setWindowTitle(TQVDBSelectModel::caption(page, true));
}

void TfrmDBSelect::applyLeftPanel()
{
    ui->pnLinks->setVisible(LeftPanelShown);
    const int width = LeftPanelShown ? kFullWidth : kFullWidth - ui->pnLinks->maximumWidth();
    setMaximumWidth(width);
    // The height is kept at no less than the minimum height, so only the width changes.
    resize(width, std::max(height(), minimumHeight()));
    setWindowTitle(LeftPanelShown ? TQVDBSelectModel::caption(page(), true)
                                  : TQVDBSelectModel::baseCaption());
}

void TfrmDBSelect::fillTree(const QString &preferred)
{
    // m_filling stops localSelectionChanged during the refill. clear() and setCurrentItem emit
    // selection changes that would otherwise overwrite the model's selection with -1.
    m_filling = true;
    m_model.setDataDir(FDBDirLokal);
    const TQVSchoolList &list = m_model.fill(preferred);
    ui->tvLokal->clear();
    const QIcon icon = style()->standardIcon(QStyle::SP_DirIcon);
    for (const QString &entry : list.entries)
        new QTreeWidgetItem(ui->tvLokal, {entry});
    for (int i = 0; i < ui->tvLokal->topLevelItemCount(); ++i)
        ui->tvLokal->topLevelItem(i)->setIcon(0, icon);
    ui->tvLokal->clearSelection();
    ui->tvLokal->setCurrentItem(nullptr);
    // A negative selected index means the model preselects nothing, and the tree is left with no
    // current item.
    if (list.selected >= 0) {
        QTreeWidgetItem *item = ui->tvLokal->topLevelItem(list.selected);
        ui->tvLokal->setCurrentItem(item);
        item->setSelected(true);
    }
    ui->btnOKLokal->setEnabled(list.okEnabled);
    m_filling = false;
}

void TfrmDBSelect::localSelectionChanged()
{
    if (m_filling)
        return;
    const QList<QTreeWidgetItem *> items = ui->tvLokal->selectedItems();
    // An empty selection reaches the model as index -1.
    m_model.selectLocal(items.isEmpty() ? -1 : ui->tvLokal->indexOfTopLevelItem(items.first()));
    ui->btnOKLokal->setEnabled(m_model.localOkEnabled());
}

void TfrmDBSelect::acceptLocal()
{
    // The model is asked again, so a double click or a click that slips past a stale button state
    // still needs a non-empty choice.
    if (!m_model.localOkEnabled() || m_model.choice().isEmpty())
        return;
    accept();
}

void TfrmDBSelect::acceptNetwork()
{
    if (m_model.acceptNetwork(m_hooks))
        accept();
}

void TfrmDBSelect::editNetworkLogin()
{
    // A missing load hook gives an empty login. A missing edit hook saves nothing, and save runs
    // only after edit returned true.
    TQVNetworkLogin login = m_hooks.load ? m_hooks.load() : TQVNetworkLogin();
    if (m_hooks.edit && m_hooks.edit(login) && m_hooks.save)
        m_hooks.save(login);
}

void TfrmDBSelect::newSchool()
{
    QString created;
    if (DBNew(this, FDBDirLokal, QString(), &created)) {
        // After a successful creation the list is refilled with the new school preferred, so it is
        // selected; a cancel or a failure leaves the list as it was.
        fillTree(created);
        ui->tvLokal->expandAll();
    }
    ui->tvLokal->setFocus();
}

bool TfrmDBSelect::execute()
{
    // The OK button starts disabled; fillTree then enables it as the model decides.
    ui->btnOKLokal->setEnabled(false);
    showPage(TQVDBSelectPage::Local);
    ui->btnLokal->setFocus();
    setWindowTitle(TQVDBSelectModel::baseCaption());
    applyLeftPanel();

    fillTree(FLastSchool);
    // The sample school is tried only once. If that fails, the dialog still opens with an empty
    // list.
    if (ui->tvLokal->topLevelItemCount() == 0) {
        DBCreateMusterdaten(this, FDBDirLokal);
        fillTree(FLastSchool);
    }
    ui->tvLokal->expandAll();
    ui->tvLokal->scrollToTop();
    if (QTreeWidgetItem *chosen = ui->tvLokal->currentItem())
        ui->tvLokal->scrollToItem(chosen);

    // An accepted dialog with an empty choice counts as cancelled, and the model's cancel() runs
    // on every false path.
    if (exec() == QDialog::Accepted && !m_model.choice().isEmpty())
        return true;
    m_model.cancel();
    return false;
}

bool DBCreateMusterdaten(QWidget *owner, const QString &dataDir)
{
    // The data folder is made first, because the sample school is created inside it.
    MakeDir(dataDir);
    ShowWaitInfo(QStringLiteral("Musterschule wird angelegt"));
    const TQVCreateSchoolResult r = CreateSampleSchool(dataDir);
    HideWaitInfo();
    if (r.ok())
        return true;
    const QString text =
        r.message.isEmpty()
            ? QStringLiteral("Der Ordner %1 konnte nicht angelegt werden.").arg(r.folder).toHtmlEscaped()
            : CreateSchoolFailureText(r);
    ShowTaskMessage(owner, QStringLiteral("Fehler: Musterformulare"),
                    QStringLiteral("Die Musterschule konnte nicht angelegt werden.<BR><BR>") + text,
                    QStringLiteral("W"));
    return false;
}

TQVSchoolChoice SelectSchool(QWidget *owner, const QString &dataDir)
{
    TfrmDBSelect dlg(owner);
    dlg.FDBDirLokal = dataDir;
    // Without a program environment FLastSchool stays empty, so no earlier school is preferred.
    if (ProgEnv)
        dlg.FLastSchool = ProgEnv->LastSchool;
    if (!dlg.execute())
        return TQVSchoolChoice();
    return dlg.choice();
}
