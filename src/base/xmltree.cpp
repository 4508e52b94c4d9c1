/*
 * Builds an element tree from an XML file in one pass. A stack of raw pointers tracks the open
 * elements, while each node is owned through its parent's children list and the root through the
 * returned pointer. child and childText then walk the finished tree.
 */
#include "base/xmltree.h"
#include "base/errortexts.h"

#include <QtCore/QFile>
#include <QtCore/QXmlStreamReader>

// A linear search; the first match wins.
const TQVXmlNode *TQVXmlNode::child(QStringView childName) const
{
    for (const auto &c : children) {
        if (c->name == childName)
            return c.get();
    }
    return nullptr;
}

QString TQVXmlNode::childText(QStringView path) const
{
    const TQVXmlNode *node = this;
    // Each part must name an existing child in turn; one missing step makes the result empty.
    for (const QStringView part : path.split(u'/')) {
        node = node->child(part);
        if (!node)
            return QString();
    }
    return node->text;
}

std::shared_ptr<TQVXmlNode> ReadXmlTree(const QString &fileName, QString *error, qint64 maxBytes)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = f.errorString();
        return nullptr;
    }
    // Checked before any parsing.
    if (f.size() > maxBytes) {
        *error = QStringLiteral("Die Datei ist zu groß.");
        return nullptr;
    }
    QXmlStreamReader xml(&f);
    std::shared_ptr<TQVXmlNode> root;
    QList<TQVXmlNode *> stack;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType t = xml.readNext();
        // Refusing the DTD stops entities from being declared. Any reference the reader hands back
        // unresolved then ends the read as well.
        if (t == QXmlStreamReader::DTD) {
            xml.raiseError(QStringLiteral("Dokumenttyp-Deklarationen werden nicht gelesen"));
            break;
        }
        if (t == QXmlStreamReader::EntityReference) {
            xml.raiseError(QStringLiteral("unbekannte Entität"));
            break;
        }
        if (t == QXmlStreamReader::StartElement) {
            auto node = std::make_shared<TQVXmlNode>();
            node->name = xml.name().toString();
            node->attributes = xml.attributes();
            if (stack.isEmpty()) {
                root = node;
            } else {
                // The stack holds the open elements with the root first. When it already holds 64,
                // a new child would be the 65th level and is refused, so at most 64 levels are
                // read.
                if (stack.size() >= 64) {
                    xml.raiseError(QStringLiteral("zu tief verschachtelt"));
                    break;
                }
                stack.constLast()->children.append(node);
            }
            stack.append(node.get());
        } else if (t == QXmlStreamReader::EndElement) {
            if (!stack.isEmpty())
                stack.removeLast();
        } else if (t == QXmlStreamReader::Characters && !stack.isEmpty() && !xml.isWhitespace()) {
            stack.constLast()->text += xml.text();
        } else if (t == QXmlStreamReader::Characters && !stack.isEmpty() && xml.isCDATA()) {
            stack.constLast()->text += xml.text();
        }
    }
    // An empty file or one without any element gives no root.
    if (xml.hasError() || !root) {
        *error = xml.hasError() ? XmlFailureText(xml) : QStringLiteral("Die Datei enthält kein XML-Element.");
        return nullptr;
    }
    return root;
}
