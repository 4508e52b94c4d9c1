/*
 * Builds the print menu as a flat list of nodes. Each fixed group comes first, then its fixed
 * report names, then the template files found in the group's subfolders of the forms folder. A
 * node's parent field holds its group's index (-1 for a group), and children always follow their
 * group directly. FixedGroups and TemplateFolders are tables matched on the group text. Build must
 * run before the other queries; these read m_nodes by index and return empty, -1 or false for an
 * index outside it.
 */
#include "reports/printmenu.h"

#include "reports/reportrunner.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <algorithm>

QList<QPair<QString, QStringList>> TQVPrintMenu::FixedGroups()
{
    const QString kErsatz = QStringLiteral("Liste Ersatzansprüche");
    const QString kBankeinzug = QStringLiteral("Schülerliste Kontodaten Bankeinzug");
    const QString kPakete = QStringLiteral("Lernmittelpakete");
    // The order here is the menu's order. Groups given an empty list get their entries only from
    // template files.
    return {
        {QStringLiteral("Lernmittelbestand"),
         {QStringLiteral("Lernmittelverzeichnis"), QStringLiteral("Lernmittelverzeichnis (mit Bildern)"),
          QStringLiteral("Datenblatt Lernmitteltitel"), kPakete, QStringLiteral("Bestandsübersicht"),
          QStringLiteral("Bestandsliste"), QStringLiteral("Zugangsliste"), QStringLiteral("Abgangsliste"),
          QStringLiteral("Inventurliste")}},
        {QStringLiteral("Lernmittellisten"),
         {QStringLiteral("Lernmittelliste"), QStringLiteral("Lernmittelliste Einzelausleihe"),
          QStringLiteral("Lernmittelliste Paketausleihe"), QStringLiteral("Lernmittelliste Schüler")}},
        {QStringLiteral("Lernmitteletiketten"), {}},
        {QStringLiteral("Lernmittelbestellung"), {}},
        {QStringLiteral("Ausleihe"),
         {QStringLiteral("Schülerliste Teilnehmer an Ausleihe"), kPakete,
          QStringLiteral("Vorbestellungen - Übersicht"), QStringLiteral("Vorbestellungen - Liste nach Schülern"),
          QStringLiteral("Vorbestellungen - Gebührenliste nach Klassen"),
          QStringLiteral("Lernmittelrechnungen nach Vorbestellungen"),
          QStringLiteral("Lernmittelrechnungen Paketausleihe"), QStringLiteral("Gebührenbescheid Paketausleihe"),
          QStringLiteral("Leihschein"), QStringLiteral("Leihschein mit Barcode"),
          QStringLiteral("Leihschein Einzelausleihe"), QStringLiteral("Leihschein Paketausleihe"),
          QStringLiteral("Ausleihen nach Titeln"), QStringLiteral("Ausleihen nach Schülern"),
          QStringLiteral("Ausleihen nach Schülern (Kurzform)"), QStringLiteral("Ausleihprotokoll"),
          QStringLiteral("Ausleihprotokoll nach Schülern"), kErsatz, QStringLiteral("Liste verspätete Rückgaben"),
          QStringLiteral("Schüler-Etiketten Ausleihe 97x42mm (DIN A4 Bogen)"), kBankeinzug}},
        {QStringLiteral("Lernmittelkonto"),
         {QStringLiteral("Kontoübersicht"), QStringLiteral("Kontoauszug"), QStringLiteral("Kontoauszug Schüler"),
          kErsatz, kBankeinzug}},
        {QStringLiteral("Schülerformulare - Listen und Etiketten"), {}},
        {QStringLiteral("Briefe und Drucksachen"), {}},
    };
}

QList<TQVPrintMenuTemplates> TQVPrintMenu::TemplateFolders()
{
    const QString fr3 = QStringLiteral("fr3");
    const auto report = TQVPrintMenuKind::ReportTemplate;
    // Each entry gives the menu group, the subfolder of the forms folder, the file extension, the
    // node kind and the template names that are left out of the menu.
    return {
        {QStringLiteral("Lernmittellisten"), QStringLiteral("Lernmittellisten"), fr3, report,
         {QStringLiteral("Lernmittelliste Schueler Paketausleihe"),
          QStringLiteral("Lernmittelliste Schueler Einzelausleihe"), QStringLiteral("Lernmittelliste"),
          QStringLiteral("Lernmittelliste Einzelausleihe"), QStringLiteral("Lernmittelliste Paketausleihe")}},
        {QStringLiteral("Ausleihe"), QStringLiteral("Leihscheine"), fr3, report,
         {QStringLiteral("Leihschein"), QStringLiteral("Leihschein Einzelausleihe"),
          QStringLiteral("Leihschein Paketausleihe"), QStringLiteral("Leihschein mit Barcode")}},
        {QStringLiteral("Lernmittelbestellung"), QStringLiteral("Lernmittelbestellung"), fr3, report, {}},
        {QStringLiteral("Briefe und Drucksachen"), QStringLiteral("Briefe und Drucksachen"), QStringLiteral("tbv"),
         TQVPrintMenuKind::LetterTemplate, {}},
        {QStringLiteral("Schülerformulare - Listen und Etiketten"), QStringLiteral("Schueler"), fr3, report, {}},
        {QStringLiteral("Lernmitteletiketten"), QStringLiteral("Lernmittel"), fr3, report, {}},
    };
}

void TQVPrintMenu::Build(const QString &formsDir)
{
    // Rebuilding starts from an empty list, so a second Build shows the folder's current files.
    m_nodes.clear();
    // the fixed tree, with the files of each group collected first so that they follow its
    // fixed entries
    QList<QList<TQVPrintMenuNode>> files;
    // files[i] belongs to groups[i]. A list is appended for every group, even an empty one, so the
    // indexes stay aligned.
    const auto groups = FixedGroups();
    for (const auto &g : groups) {
        QList<TQVPrintMenuNode> list;
        for (const TQVPrintMenuTemplates &t : TemplateFolders()) {
            // Without a forms folder, only the fixed tree is built.
            if (t.group != g.first || formsDir.isEmpty())
                continue;
            // For example, the Ausleihe group lists formsDir/Leihscheine.
            QDir dir(QDir(formsDir).filePath(t.folder));
            if (!dir.exists())
                continue;
            QStringList names = dir.entryList({QStringLiteral("*.") + t.extension}, QDir::Files | QDir::Readable);
            std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
                // Case is ignored first, and the case-sensitive order breaks ties, so "A.fr3"
                // always comes before "a.fr3".
                const int c = a.compare(b, Qt::CaseInsensitive);
                return c != 0 ? c < 0 : a < b;
            });
            for (const QString &name : names) {
                // the pattern matches without regard to case, as the folder listing of the forms
                // folder does on the schools' systems
                if (QFileInfo(name).suffix().compare(t.extension, Qt::CaseInsensitive) != 0)
                    continue;
                // The menu text comes from ReportTemplateName, and the skipped names are compared
                // against it.
                const QString text = ReportTemplateName(name);
                if (t.skipped.contains(text))
                    continue;
                // The parent is -1 for now; the group's index is known only once the fixed nodes
                // are laid out below.
                list << TQVPrintMenuNode{text, t.kind, name, -1};
            }
        }
        files << list;
    }
    for (int gi = 0; gi < groups.size(); ++gi) {
        // The group's index is taken before the group is appended. For example, with a first group
        // of 9 reports and 2 files, the second group lands at index 12.
        const int group = int(m_nodes.size());
        m_nodes << TQVPrintMenuNode{groups.at(gi).first, TQVPrintMenuKind::Group, QString(), -1};
        for (const QString &r : groups.at(gi).second)
            m_nodes << TQVPrintMenuNode{r, TQVPrintMenuKind::Report, QString(), group};
        // Each node is taken by copy, so its parent can be set without changing files.
        for (TQVPrintMenuNode n : files.at(gi)) {
            n.parent = group;
            m_nodes << n;
        }
    }
}

bool TQVPrintMenu::HasChildren(int node) const
{
    // Because children directly follow their group, a node has children exactly when the next node
    // names it as parent. A group with no fixed reports and no files has none.
    return node >= 0 && node + 1 < m_nodes.size() && m_nodes.at(node + 1).parent == node;
}

int TQVPrintMenu::StartNode(const QString &startGroup) const
{
    // An empty start group falls back to DefaultStartGroup.
    const QString group = startGroup.isEmpty() ? DefaultStartGroup() : startGroup;
    int selected = -1;
    for (int i = 0; i < m_nodes.size(); ++i) {
        // Selects the node after the group, which is its first child, or the following group when
        // it has no children. The loop keeps the last match.
        if (m_nodes.at(i).text == group && i + 1 < m_nodes.size())
            selected = i + 1;
    }
    // -1 when no node has that text or the match is the last node.
    return selected;
}

QString TQVPrintMenu::ReportName(int node) const
{
    if (node < 0 || node >= m_nodes.size())
        return QString();
    const TQVPrintMenuNode &n = m_nodes.at(node);
    switch (n.kind) {
    case TQVPrintMenuKind::ReportTemplate:
    case TQVPrintMenuKind::LetterTemplate:
        // The text, a dot and the file's suffix as found on disk; for example, text "Mahnung" with
        // file "Mahnung.tbv" gives "Mahnung.tbv".
        return n.text + QLatin1Char('.') + QFileInfo(n.fileName).suffix();
    case TQVPrintMenuKind::Group:
    case TQVPrintMenuKind::Report:
        break;
    }
    return n.text;
}

QString TQVPrintMenu::GroupName(int node) const
{
    if (node < 0 || node >= m_nodes.size())
        return QString();
    const TQVPrintMenuNode &n = m_nodes.at(node);
    // A node with children, or any node without a parent, names itself; any other node names its
    // parent group.
    if (HasChildren(node) || n.parent < 0)
        return n.text;
    return m_nodes.at(n.parent).text;
}

bool TQVPrintMenu::PrintCloses(int node) const
{
    // Only nodes without children close the menu, and this includes a group that has no entries.
    return node >= 0 && node < m_nodes.size() && !HasChildren(node);
}
