/*
 * Builds a message-box-like dialog: a white panel with icon, instruction and content labels, and
 * then either a footer with one OK button or a column of command-link buttons. Each button reports
 * its position, counted from 1, through buttonPressed, which stores it and accepts. execute()
 * resets that value, runs the dialog modally and returns it. Escape and the close box go through
 * reject(), which either ignores them, presses the "Abbrechen" link, or closes with 0, according
 * to m_cancelAllowed and m_cancelPos as the button setters left them.
 */
#include "ui/taskdialog.h"

#include "base/version.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QCommandLinkButton>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QVBoxLayout>

namespace {

// Plain line breaks in a content text become HTML breaks, so that callers that build
// their text with "\n" still get separate lines in the rich-text label.
QString breaksToHtml(QString text)
{
    // CRLF is replaced first, because replacing lone CR and LF before it would turn "\r\n" into
    // two breaks. For example, "a\r\nb" becomes "a<br>b".
    text.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
    text.replace(u'\r', QLatin1String("<br>"));
    text.replace(u'\n', QLatin1String("<br>"));
    return text;
}

} // namespace

// With an owner, its top-level window is used even when owner is a child widget. Otherwise the
// first visible QMainWindow in Qt's top-level list is used, and hidden main windows are skipped.
QWidget *DialogOwnerWindow(QWidget *owner)
{
    if (owner)
        return owner->window();
    const auto tops = QApplication::topLevelWidgets();
    for (QWidget *w : tops) {
        if (qobject_cast<QMainWindow *>(w) && w->isVisible())
            return w;
    }
    return nullptr;
}

TQVTaskDialog::TQVTaskDialog(QWidget *owner) : QDialog(DialogOwnerWindow(owner))
{
    setObjectName(QStringLiteral("TQVTaskDialog"));
    setWindowTitle(QStringLiteral(KX_PRODUCT_NAME));
    // Only a title and a close box: no minimize or maximize buttons. setCommandLinks can later
    // remove the close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    // SetFixedSize gives the dialog its layout's size hint and resizes it when labels or buttons
    // are hidden or added, so the user cannot resize it.
    root->setSizeConstraint(QLayout::SetFixedSize);

    auto *main = new QWidget(this);
    main->setObjectName(QStringLiteral("pnMain"));
    // Needed for the white Window colour to be painted behind the panel. The footer keeps the
    // normal window colour.
    main->setAutoFillBackground(true);
    QPalette pal = main->palette();
    pal.setColor(QPalette::Window, Qt::white);
    main->setPalette(pal);
    auto *mainRow = new QHBoxLayout(main);
    mainRow->setContentsMargins(16, 16, 16, 16);
    mainRow->setSpacing(12);

    m_icon = new QLabel(main);
    m_icon->setObjectName(QStringLiteral("lbIcon"));
    m_icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    mainRow->addWidget(m_icon, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(10);
    mainRow->addLayout(texts, 1);

    m_instruction = new QLabel(main);
    m_instruction->setObjectName(QStringLiteral("lbInstruction"));
    m_instruction->setTextFormat(Qt::PlainText);
    m_instruction->setWordWrap(true);
    QFont big = m_instruction->font();
    big.setBold(true);
    // Scales the inherited size by a quarter, for example from 9 pt to 11.25 pt.
    big.setPointSizeF(big.pointSizeF() * 1.25);
    m_instruction->setFont(big);
    QPalette ipal = m_instruction->palette();
    ipal.setColor(QPalette::WindowText, QColor(0x00, 0x33, 0x99));
    m_instruction->setPalette(ipal);
    // Both text labels take 380 to 560 pixels. With word wrap, this caps the dialog width, and
    // long text grows downward instead.
    m_instruction->setMinimumWidth(380);
    m_instruction->setMaximumWidth(560);
    texts->addWidget(m_instruction);

    m_content = new QLabel(main);
    m_content->setObjectName(QStringLiteral("lbContent"));
    m_content->setTextFormat(Qt::RichText);
    m_content->setWordWrap(true);
    m_content->setOpenExternalLinks(true);
    // Makes links clickable. setOpenExternalLinks sends them to the desktop browser instead of to
    // a signal of this dialog.
    m_content->setTextInteractionFlags(Qt::TextBrowserInteraction);
    m_content->setMinimumWidth(380);
    m_content->setMaximumWidth(560);
    texts->addWidget(m_content);

    // Command-link buttons go in this column under the content. The stretch below keeps the texts
    // and links together at the top.
    m_linkBox = new QVBoxLayout;
    m_linkBox->setSpacing(2);
    texts->addLayout(m_linkBox);
    texts->addStretch(1);

    root->addWidget(main);

    m_footer = new QWidget(this);
    m_footer->setObjectName(QStringLiteral("pnButtons"));
    auto *footerRow = new QHBoxLayout(m_footer);
    footerRow->setContentsMargins(16, 8, 16, 8);
    footerRow->addStretch(1);
    root->addWidget(m_footer);
    // Hidden until setOkButton shows it; setCommandLinks keeps it hidden.
    m_footer->hide();

    // Sets the icon so the label is never empty before a caller picks a kind.
    setIconKind(IconKind::Information);
}

TQVTaskDialog::IconKind TQVTaskDialog::iconForKind(const QString &kind)
{
    // An exact, case-sensitive comparison: "w" or "Warning" fall through to Information.
    if (kind == QLatin1String("W"))
        return IconKind::Warning;
    if (kind == QLatin1String("E"))
        return IconKind::Error;
    return IconKind::Information;
}

void TQVTaskDialog::setIconKind(IconKind kind)
{
    m_iconKind = kind;
    // Initialised so that sp has a value even for a kind outside the four enumerators.
    QStyle::StandardPixmap sp = QStyle::SP_MessageBoxInformation;
    switch (kind) {
    case IconKind::Information:
        sp = QStyle::SP_MessageBoxInformation;
        break;
    case IconKind::Warning:
        sp = QStyle::SP_MessageBoxWarning;
        break;
    case IconKind::Error:
        sp = QStyle::SP_MessageBoxCritical;
        break;
    case IconKind::Question:
        sp = QStyle::SP_MessageBoxQuestion;
        break;
    }
    // The pixmap size comes from the style's message-box icon metric, so the icon matches the
    // platform's message boxes.
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    m_icon->setPixmap(style()->standardIcon(sp, nullptr, this).pixmap(size, size));
}

void TQVTaskDialog::setInstruction(const QString &text)
{
    m_instruction->setText(text);
    // An empty text hides the label, which also removes the spacing it would take in the layout.
    m_instruction->setVisible(!text.isEmpty());
}

void TQVTaskDialog::setContent(const QString &html)
{
    m_content->setText(breaksToHtml(html));
    m_content->setVisible(!html.isEmpty());
}

void TQVTaskDialog::clearButtons()
{
    // Deletes the old buttons and resets both positions. Each setter then sets m_cancelAllowed
    // itself.
    qDeleteAll(m_buttons);
    m_buttons.clear();
    m_defaultPos = 0;
    m_cancelPos = 0;
}

void TQVTaskDialog::setOkButton()
{
    clearButtons();
    auto *ok = new QPushButton(QStringLiteral("OK"), m_footer);
    ok->setObjectName(QStringLiteral("btOK"));
    ok->setMinimumWidth(88);
    ok->setDefault(true);
    // The OK button reports position 1, the same value that a single command link would report.
    connect(ok, &QPushButton::clicked, this, [this]() { buttonPressed(1); });
    m_footer->layout()->addWidget(ok);
    m_footer->show();
    m_buttons << ok;
    m_defaultPos = 1;
    // A message can always be dismissed. Because m_cancelPos stays 0, reject() falls through to
    // QDialog::reject, and execute() returns 0.
    m_cancelAllowed = true;
    // Restores the close box that an earlier setCommandLinks may have removed.
    setWindowFlag(Qt::WindowCloseButtonHint, true);
    ok->setFocus();
}

void TQVTaskDialog::setCommandLinks(const QStringList &captions, int defaultPos)
{
    clearButtons();
    m_footer->hide();
    for (int i = 0; i < captions.size(); ++i) {
        const int position = i + 1;
        auto *b = new QCommandLinkButton(captions.at(i), this);
        b->setObjectName(QStringLiteral("btCommand%1").arg(position));
        // Only the chosen default button answers Return, never the one that has the focus.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, position]() { buttonPressed(position); });
        m_linkBox->addWidget(b);
        m_buttons << b;
        QString caption = captions.at(i);
        // Accelerator ampersands are stripped before the comparison, so "&Abbrechen" counts. Only
        // the first matching caption becomes the cancel button.
        caption.remove(u'&');
        if (m_cancelPos == 0 && caption.trimmed() == QLatin1String("Abbrechen"))
            m_cancelPos = position;
    }
    // An out-of-range defaultPos, for example 0 or 4 with three captions, leaves m_defaultPos at 0
    // and only gives the first button the focus.
    if (defaultPos >= 1 && defaultPos <= m_buttons.size()) {
        m_defaultPos = defaultPos;
        QPushButton *def = m_buttons.at(defaultPos - 1);
        def->setDefault(true);
        def->setFocus();
    } else if (!m_buttons.isEmpty()) {
        m_buttons.constFirst()->setFocus();
    }
    // Without an "Abbrechen" caption, Escape is ignored and the close box is removed, so only the
    // buttons can end the dialog.
    m_cancelAllowed = m_cancelPos > 0;
    setWindowFlag(Qt::WindowCloseButtonHint, m_cancelAllowed);
}

void TQVTaskDialog::buttonPressed(int position)
{
    m_pressed = position;
    // accept() ends exec(). Callers read m_pressed, not QDialog's result code.
    accept();
}

void TQVTaskDialog::reject()
{
    // This early return swallows Escape and close-box requests.
    if (!m_cancelAllowed)
        return;
    if (m_cancelPos > 0)
        buttonPressed(m_cancelPos); // Escape and the close box answer "Abbrechen"
    else
        QDialog::reject();
}

int TQVTaskDialog::execute()
{
    // Reset so that a dialog closed through QDialog::reject returns 0, even when it is reused
    // after an earlier answer.
    m_pressed = 0;
    exec();
    return m_pressed;
}
