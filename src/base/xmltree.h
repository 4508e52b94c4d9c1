#pragma once
// A small element tree of an XML file for the import readers, read with QXmlStreamReader. A
// document type declaration is refused, so no entity (internal or external) is ever expanded or
// fetched; the file's size and the depth of the tree are limited.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QXmlStreamAttributes>

#include <memory>

struct TQVXmlNode
{
    QString name;
    QXmlStreamAttributes attributes;
    QString text; // the element's own character data
    QList<std::shared_ptr<TQVXmlNode>> children;

    // The first child of that name (letter case counts), or nullptr.
    const TQVXmlNode *child(QStringView childName) const;
    // The text of the child at the path ("adressen/adresse/strasse"); empty when missing.
    QString childText(QStringView path) const;
    bool hasChild(QStringView childName) const { return child(childName) != nullptr; }
    QString attribute(const QString &attributeName) const { return attributes.value(attributeName).toString(); }
};

// Reads the file into a tree. Null with *error set (the parser's German-prefixed message) when
// the file cannot be read, is not well-formed, has a DTD, is larger than maxBytes or nests
// deeper than 64 levels.
std::shared_ptr<TQVXmlNode> ReadXmlTree(const QString &fileName, QString *error, qint64 maxBytes = 256LL * 1024 * 1024);
