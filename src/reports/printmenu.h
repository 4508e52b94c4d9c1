#pragma once
// The print menu's tree and its rules, without widgets: the fixed groups with the built-in
// reports (their texts are the names the dispatcher PrintReportByName recognises), the report
// and letter templates of the forms folder appended to their groups, the start selection, and
// the report and group names a node yields. TfrmPrint (fPrint.h) shows the tree.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

enum class TQVPrintMenuKind
{
    Group,          // a report group (top level)
    Report,         // a built-in report
    ReportTemplate, // a report template file of the forms folder
    LetterTemplate, // a letter template file of the forms folder
};

struct TQVPrintMenuNode
{
    QString text;
    TQVPrintMenuKind kind = TQVPrintMenuKind::Group;
    QString fileName; // template nodes: the file's name
    int parent = -1;  // index of the parent node, -1 at the top level
};

// Where the templates of a group come from.
struct TQVPrintMenuTemplates
{
    QString group;       // the group node's text
    QString folder;      // subfolder of the forms folder
    QString extension;   // "fr3" or "tbv"
    TQVPrintMenuKind kind;
    QStringList skipped; // names covered by built-in reports (compared with case)
};

class TQVPrintMenu
{
public:
    // The fixed groups, in order, each with its built-in reports.
    static QList<QPair<QString, QStringList>> FixedGroups();
    static QList<TQVPrintMenuTemplates> TemplateFolders();
    // The group opened when no start group is given.
    static QString DefaultStartGroup() { return QStringLiteral("Ausleihe"); }

    // The fixed tree, then for each template folder the files of the forms folder (sorted
    // without regard to case, listed by their names without the final extension, the skipped
    // names left out) after the fixed entries of their group. A missing folder adds nothing.
    void Build(const QString &formsDir);

    // The nodes in tree order (a group, then its entries).
    const QList<TQVPrintMenuNode> &Nodes() const { return m_nodes; }
    int Count() const { return int(m_nodes.size()); }
    bool HasChildren(int node) const;
    // The node after the last node whose text is the start group (exactly; "" means
    // "Ausleihe"); -1 when no node has that text or it is the last node.
    int StartNode(const QString &startGroup) const;
    // The report name: the text, for a template the text and the file's extension.
    QString ReportName(int node) const;
    // The group name: the node's own text when it has children, else its parent's text, and
    // for a top-level node without children its own text.
    QString GroupName(int node) const;
    // Whether "&Drucken" closes the menu on that node (not on a group with entries).
    bool PrintCloses(int node) const;

private:
    QList<TQVPrintMenuNode> m_nodes;
};
